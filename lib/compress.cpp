// The table of codecs, and the writers chosen from it.
#include <instgen/io.hpp>

#include <array>
#include <stdexcept>
#include <string>

#include "lib/codecs/codec.hpp"

namespace instgen {

std::span<const Codec> codecs() {
  // Copied on first use, after every row (constant-initialised) is in place.
  static const std::array table{
#define INSTGEN_CODEC(id) codec_impl::id,
#include <instgen/codecs.def>
#undef INSTGEN_CODEC
  };
  return table;
}

// The enum value is the index into the table, so the rows of codecs.def must follow the order of
// Compression. The range test comes first, so an out-of-range value is never used as an index; the
// method test catches a row out of place.
const Codec& codec(Compression c) {
  const auto i = static_cast<std::size_t>(c);
  if (i >= codecs().size() || codecs()[i].method != c) throw std::invalid_argument("not a codec");
  return codecs()[i];
}

bool compression_available(Compression c) { return codec(c).writer != nullptr && codec(c).reader != nullptr; }

std::unique_ptr<Sink> compressor(Sink& out, const CompressOptions& o) {
  const Codec& c = codec(o.method);
  // Checked before the writer, so a bad level is reported even when the build lacks the codec:
  // zstd at level 20 fails against 1..19 either way.
  if (o.level) {
    if (!c.levels) throw std::invalid_argument(std::string(c.name) + " takes no level");
    if (*o.level < c.levels->min || *o.level > c.levels->max)
      throw std::invalid_argument(std::string(c.name) + " levels are " + std::to_string(c.levels->min) + ".." +
                                  std::to_string(c.levels->max));
  }
  if (c.writer == nullptr)
    throw std::runtime_error(std::string(c.name) + ": this build of instgen has no " + std::string(c.name));
  return c.writer(out, o);
}

}  // namespace instgen
