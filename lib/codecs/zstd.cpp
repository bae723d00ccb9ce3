// zstd: frames as the zstd library writes them, read with any window up to 2 GiB.
#include "lib/codecs/codec.hpp"

#if INSTGEN_HAVE_ZSTD
#include <zstd.h>
#endif

#include <new>
#include <stdexcept>
#include <string>

namespace instgen::codec_impl {

namespace {

using namespace std::string_view_literals;

// A frame, and a skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian), which
// pzstd writes before every frame; the decoder passes over it.
constexpr Magic magics[] = {{"\x28\xB5\x2F\xFD"sv}, {"\x50\x2A\x4D\x18"sv, "\xF0\xFF\xFF\xFF"sv}};

#if INSTGEN_HAVE_ZSTD
class ZstdSink : public Sink {
 public:
  ZstdSink(Sink& out, const CompressOptions& o)
      : out_(out), c_(ZSTD_createCCtx()), buf_(ZSTD_CStreamOutSize()), size_(o.size) {
    if (c_ == nullptr) throw std::bad_alloc();
    check(ZSTD_CCtx_setParameter(c_, ZSTD_c_compressionLevel, level_or_default(zst, o)));
    check(ZSTD_CCtx_setParameter(c_, ZSTD_c_checksumFlag, 1));
    // A library built without threads refuses workers; it then compresses on this thread.
    if (o.threads > 0 && !ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_nbWorkers, static_cast<int>(o.threads))))
      workers_ = true;
    if (o.size != 0) check(ZSTD_CCtx_setPledgedSrcSize(c_, o.size));
  }
  ~ZstdSink() override { ZSTD_freeCCtx(c_); }

  void write(const char* data, std::size_t n) override {
    ZSTD_inBuffer in{data, n, 0};
    while (in.pos < in.size) pump(&in, ZSTD_e_continue);
  }
  void finish() override {
    ZSTD_inBuffer in{nullptr, 0, 0};
    while (pump(&in, ZSTD_e_end) != 0) {
    }
    out_.finish();
  }

 private:
  static std::size_t check(std::size_t r) {
    if (ZSTD_isError(r)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(r));
    return r;
  }
  std::size_t pump(ZSTD_inBuffer* in, ZSTD_EndDirective mode) {
    ZSTD_outBuffer out{buf_.data(), buf_.size(), 0};
    std::size_t r = ZSTD_compressStream2(c_, &out, in, mode);
    if (ZSTD_isError(r) && workers_ && !started_) {
      // The first call starts the workers; when the system refuses their threads, nothing is
      // consumed or written yet, and the frame is made on this thread instead.
      workers_ = false;
      check(ZSTD_CCtx_reset(c_, ZSTD_reset_session_only));
      check(ZSTD_CCtx_setParameter(c_, ZSTD_c_nbWorkers, 0));
      if (size_ != 0) check(ZSTD_CCtx_setPledgedSrcSize(c_, size_));
      r = ZSTD_compressStream2(c_, &out, in, mode);
    }
    started_ = true;
    check(r);
    if (out.pos > 0) out_.write(buf_.data(), out.pos);
    return r;
  }

  Sink& out_;
  ZSTD_CCtx* c_;
  std::vector<char> buf_;
  std::uint64_t size_;
  bool workers_ = false, started_ = false;
};

class ZstdSource : public Compressed {
 public:
  explicit ZstdSource(std::unique_ptr<ByteSource> raw) : Compressed(std::move(raw)), d_(ZSTD_createDCtx()) {
    if (d_ == nullptr) throw std::bad_alloc();
    // zstd --long writes frames that need a window larger than the decoder takes unasked
    // (128 MiB), up to 2 GiB (--long=31). The decoder sets the window aside when a frame
    // starts, from its header alone, but fills it only as the data comes: a few bytes asking
    // for 2 GiB cost that much address space, not memory. Where the address space is small
    // (32-bit), zstd's default.
    const int window_log = sizeof(void*) >= 8 ? 31 : 27;
    if (ZSTD_isError(ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, window_log))) throw std::bad_alloc();
  }
  ~ZstdSource() override { ZSTD_freeDCtx(d_); }

  std::size_t read(char* buf, std::size_t n) override {
    if (!probed_ && refill()) {
      // The size the writer recorded in the first frame's header (instgen records it).
      probed_ = true;
      const unsigned long long size = ZSTD_getFrameContentSize(in_.data() + in_pos_, in_len_ - in_pos_);
      if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR) recorded_ = size;
    }
    ZSTD_outBuffer out{buf, n, 0};
    while (out.pos == 0 && n != 0) {
      const bool have = refill();
      // Every frame read so far is complete and nothing more comes.
      if (!have && hint_ == 0) break;
      ZSTD_inBuffer in{in_.data() + in_pos_, in_len_ - in_pos_, 0};
      const std::size_t r = ZSTD_decompressStream(d_, &out, &in);
      if (ZSTD_isError(r)) throw DataError(std::string("zstd: ") + ZSTD_getErrorName(r));
      in_pos_ += in.pos;
      const std::size_t before = hint_;
      hint_ = r;
      // With no input left the codec may still hold output, or finish a frame whose end it
      // has already taken in (after a small output buffer held it back); only a call that
      // changes nothing means the file ends inside a frame.
      if (!have && out.pos == 0 && r == before) {
        cut_ = r != 0;
        break;
      }
    }
    given_ += out.pos;
    return out.pos;
  }

 private:
  ZSTD_DCtx* d_;
  std::size_t hint_ = 0;  // 0 once a frame is complete
  bool probed_ = false;
};


std::unique_ptr<Sink> writer(Sink& out, const CompressOptions& o) { return std::make_unique<ZstdSink>(out, o); }
std::unique_ptr<ByteSource> reader(std::unique_ptr<ByteSource> raw) {
  return std::make_unique<ZstdSource>(std::move(raw));
}
#else
constexpr std::unique_ptr<Sink> (*writer)(Sink&, const CompressOptions&) = nullptr;
constexpr std::unique_ptr<ByteSource> (*reader)(std::unique_ptr<ByteSource>) = nullptr;
#endif

}  // namespace

constinit const Row zst{{Compression::zst, "zstd", ".zst", Levels{1, 19, 3}}, magics, writer, reader};

}  // namespace instgen::codec_impl
