// Plain text: the codec that changes nothing.
#include "lib/codecs/codec.hpp"

namespace instgen::codec_impl {

namespace {

class Passthrough : public Sink {
 public:
  // Keeps only a reference, so the sink passed in must outlive this object.
  explicit Passthrough(Sink& out) : out_(out) {}
  void write(const char* data, std::size_t n) override { out_.write(data, n); }
  void finish() override { out_.finish(); }
  std::optional<std::uint64_t> position() const override { return out_.position(); }

 private:
  Sink& out_;
};

std::unique_ptr<Sink> writer(Sink& out, const CompressOptions&) { return std::make_unique<Passthrough>(out); }
// Hands back the raw source itself, so reads go through no extra layer.
std::unique_ptr<ByteSource> reader(std::unique_ptr<ByteSource> raw) { return raw; }

}  // namespace

constinit const Row none{{Compression::none, "none", "", std::nullopt}, {}, writer, reader};

}  // namespace instgen::codec_impl
