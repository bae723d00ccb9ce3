#include <instgen/io.hpp>

#include <zlib.h>
#if INSTGEN_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace instgen {

namespace {

class Passthrough : public Sink {
 public:
  explicit Passthrough(Sink& out) : out_(out) {}
  void write(const char* data, std::size_t n) override { out_.write(data, n); }
  void finish() override { out_.finish(); }
  std::optional<std::uint64_t> position() const override { return out_.position(); }

 private:
  Sink& out_;
};

#if INSTGEN_HAVE_ZSTD
class ZstdSink : public Sink {
 public:
  ZstdSink(Sink& out, const CompressOptions& o)
      : out_(out), c_(ZSTD_createCCtx()), buf_(ZSTD_CStreamOutSize()), size_(o.size) {
    if (c_ == nullptr) throw std::bad_alloc();
    check(ZSTD_CCtx_setParameter(c_, ZSTD_c_compressionLevel, o.level != 0 ? o.level : compression_name(Compression::zst).default_level));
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
#endif

// One gzip member made of blocks deflated independently. Each block starts from the last
// 32 KiB of the one before as its dictionary, and all but the last end on a byte boundary
// (a sync flush) without the final-block bit, so the raw streams join into one.
class GzipSink : public Sink {
 public:
  GzipSink(Sink& out, const CompressOptions& o)
      : out_(out), level_(o.level != 0 ? o.level : compression_name(Compression::gz).default_level), inflight_(std::max(1u, o.threads) + 1),
        async_(o.threads > 0) {
    block_.reserve(block_size);
    // Header: magic, deflate, no flags, no time, no extra flags, OS unknown.
    static const unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
    out_.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  ~GzipSink() override {
    for (auto& f : pending_) {
      if (f.valid()) f.wait();
    }
  }

  void write(const char* data, std::size_t n) override {
    while (n > 0) {
      const std::size_t k = std::min(n, block_size - block_.size());
      block_.append(data, k);
      data += k;
      n -= k;
      if (block_.size() == block_size) submit(false);
    }
  }

  void finish() override {
    submit(true);
    while (!pending_.empty()) drain_one();
    unsigned char trailer[8];
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
    for (int i = 0; i < 4; ++i) trailer[4 + i] = static_cast<unsigned char>(total_ >> (8 * i));
    out_.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    out_.finish();
  }

 private:
  static constexpr std::size_t block_size = 1 << 20;
  static constexpr std::size_t window = 32768;

  struct Done {
    std::string data;
    uLong crc;
    std::size_t len;
  };

  static Done deflate_block(const std::string& in, const std::string& dict, bool last, int level) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
    struct End {
      z_stream* z;
      ~End() { deflateEnd(z); }
    } end{&z};
    if (!dict.empty())
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()), static_cast<uInt>(dict.size()));
    Done d;
    d.data.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(d.data.data());
    z.avail_out = static_cast<uInt>(d.data.size());
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (r != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw std::runtime_error("gzip: deflate failed");
    d.data.resize(d.data.size() - z.avail_out);
    d.crc = crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size()));
    d.len = in.size();
    return d;
  }

  void submit(bool last) {
    std::string dict = std::move(dict_);
    if (block_.size() >= window) {
      dict_.assign(block_, block_.size() - window, window);
    } else {
      dict_ = dict + block_;
      if (dict_.size() > window) dict_.erase(0, dict_.size() - window);
    }
    auto job = [in = std::move(block_), dict = std::move(dict), last, level = level_] {
      return deflate_block(in, dict, last, level);
    };
    block_ = std::string();
    block_.reserve(block_size);
    if (pending_.size() >= inflight_) drain_one();
    // A thread the system refuses leaves the block to be deflated when its turn comes.
    auto shared = std::make_shared<decltype(job)>(std::move(job));
    auto run = [shared] { return (*shared)(); };
    std::future<Done> f;
    if (async_) {
      try {
        f = std::async(std::launch::async, run);
      } catch (const std::system_error&) {
      }
    }
    if (!f.valid()) f = std::async(std::launch::deferred, run);
    pending_.push_back(std::move(f));
  }

  void drain_one() {
    Done d = pending_.front().get();
    pending_.pop_front();
    out_.write(d.data.data(), d.data.size());
    crc_ = crc32_combine(crc_, d.crc, static_cast<z_off_t>(d.len));
    total_ += d.len;
  }

  Sink& out_;
  int level_;
  std::size_t inflight_;
  bool async_;
  std::string block_, dict_;
  std::deque<std::future<Done>> pending_;
  uLong crc_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

bool compression_available(Compression c) { return c != Compression::zst || INSTGEN_HAVE_ZSTD; }

std::unique_ptr<Sink> compressor(Sink& out, const CompressOptions& o) {
  switch (o.method) {
    case Compression::zst:
#if INSTGEN_HAVE_ZSTD
      return std::make_unique<ZstdSink>(out, o);
#else
      throw std::runtime_error("zstd: this build of instgen has no zstd");
#endif
    case Compression::gz: return std::make_unique<GzipSink>(out, o);
    case Compression::none: break;
  }
  return std::make_unique<Passthrough>(out);
}

}  // namespace instgen
