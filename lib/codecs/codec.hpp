#pragma once
// The codecs as the library keeps them: each one's row (what users see of it, how its files
// begin, its writer and reader), the level a writer is given, and the base of the compressed
// sources. Each codec's own file in lib/codecs/ defines its row.

#include <instgen/codecs.hpp>
#include <instgen/source.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace instgen::codec_impl {

// Bytes a codec's files begin with; where `mask` is given, only its set bits must match.
struct Magic {
  std::string_view bytes;
  std::string_view mask = {};
};

struct Row {
  Codec codec;
  std::span<const Magic> magics;  // how its files begin; none for plain text
  // The writer and the reader; null where this build has no library for the codec.
  std::unique_ptr<Sink> (*writer)(Sink& out, const CompressOptions& o);
  std::unique_ptr<ByteSource> (*reader)(std::unique_ptr<ByteSource> raw);
};

// Each defined in lib/codecs/, named as in codecs.def.
#define INSTGEN_CODEC(id) extern const Row id;
#include <instgen/codecs.def>
#undef INSTGEN_CODEC

// Every row, in the order of Compression.
std::span<const Row* const> rows();
const Row& row(Compression c);

// The level the options ask for, or the codec's default; compressor() has checked the range.
inline int level_or_default(const Row& r, const CompressOptions& o) {
  return o.level.value_or(r.codec.levels ? r.codec.levels->default_level : 0);
}

// Compressed input, read in blocks and handed to a codec.
class Compressed : public ByteSource {
 public:
  bool cut_short() const override { return cut_; }
  // The content so far, extrapolated from the compressed bytes it took to the whole file.
  // A size the stream records (zstd's) is the writer's word, and a few patched bytes can
  // make it any size: it is believed only as far as that estimate bears it out, so that a
  // reader sizing its store by the hint holds at most a little more than the file can hold.
  std::uint64_t size_hint() const override;

 protected:
  explicit Compressed(std::unique_ptr<ByteSource> raw);
  // Makes input available; false once the raw file is exhausted.
  bool refill();

  std::unique_ptr<ByteSource> raw_;
  std::vector<char> in_;
  std::size_t in_pos_ = 0, in_len_ = 0;
  std::uint64_t raw_size_;
  std::uint64_t raw_read_ = 0;
  bool raw_eof_ = false;
  bool cut_ = false;
  std::uint64_t recorded_ = 0;  // the content's size as the stream records it; 0: none
  std::uint64_t given_ = 0;     // content handed out so far
};

}  // namespace instgen::codec_impl
