// The table of codecs, and the writers chosen from it.
#include <instgen/codecs.hpp>

#include <array>
#include <stdexcept>
#include <string>

#include "lib/codecs/codec.hpp"

namespace instgen {

namespace codec_impl {

namespace {
constinit const std::array row_table{
#define INSTGEN_CODEC(id) &id,
#include <instgen/codecs.def>
#undef INSTGEN_CODEC
};
}  // namespace

std::span<const Row* const> rows() { return row_table; }

const Row& row(Compression c) {
  const auto i = static_cast<std::size_t>(c);
  if (i >= row_table.size() || row_table[i]->codec.method != c) throw std::invalid_argument("not a codec");
  return *row_table[i];
}

}  // namespace codec_impl

std::span<const Codec> codecs() {
  // Copied on first use, after every row (constant-initialised) is in place.
  static const std::array table{
#define INSTGEN_CODEC(id) codec_impl::id.codec,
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

bool compression_available(Compression c) {
  const codec_impl::Row& r = codec_impl::row(c);
  return r.writer != nullptr && r.reader != nullptr;
}

std::unique_ptr<Sink> compressor(Sink& out, const CompressOptions& o) {
  const codec_impl::Row& r = codec_impl::row(o.method);
  const Codec& c = r.codec;
  if (o.level) {
    if (!c.levels) throw std::invalid_argument(std::string(c.name) + " takes no level");
    if (*o.level < c.levels->min || *o.level > c.levels->max)
      throw std::invalid_argument(std::string(c.name) + " levels are " + std::to_string(c.levels->min) + ".." +
                                  std::to_string(c.levels->max));
  }
  if (r.writer == nullptr)
    throw std::runtime_error(std::string(c.name) + ": this build of instgen has no " + std::string(c.name));
  return r.writer(out, o);
}

}  // namespace instgen
