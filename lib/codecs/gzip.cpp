// gzip: independently deflated blocks when writing, in one member or a member each; any
// members when reading.
#include "lib/codecs/codec.hpp"

#include <zlib.h>
#if INSTGEN_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace instgen::codec_impl {

namespace {

using namespace std::string_view_literals;

constexpr Magic magics[] = {{"\x1F\x8B"sv}};

// Blocks deflated independently, several at once. With zlib, one gzip member: each block
// starts from the last 32 KiB of the one before as its dictionary, and all but the last end
// on a byte boundary (a sync flush) without the final-block bit, so the raw streams join into
// one. libdeflate, faster at a ratio as good, has neither a dictionary nor a flush: each block
// is a member of its own (as bgzip writes them), which every gzip reader takes as one text.
class GzipSink : public Sink {
 public:
  GzipSink(Sink& out, const CompressOptions& o)
      : out_(out), level_(level_or_default(gz, o)), inflight_(std::max(1u, o.threads) + 1),
        async_(o.threads > 0) {
    block_.reserve(block_size);
    if (!members) {
      // Header: magic, deflate, no flags, no time, no extra flags, OS unknown.
      static const unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
      out_.write(reinterpret_cast<const char*>(header), sizeof header);
    }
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
    if (members) {
      out_.finish();
      return;
    }
    unsigned char trailer[8];
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
    for (int i = 0; i < 4; ++i) trailer[4 + i] = static_cast<unsigned char>(total_ >> (8 * i));
    out_.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    out_.finish();
  }

 private:
  static constexpr bool members = INSTGEN_HAVE_LIBDEFLATE;
  static constexpr std::size_t block_size = 1 << 20;
  static constexpr std::size_t window = 32768;

  struct Done {
    std::string data;
    uLong crc;
    std::size_t len;
  };

#if INSTGEN_HAVE_LIBDEFLATE
  static Done deflate_block(const std::string& in, const std::string&, bool, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (c == nullptr) throw std::bad_alloc();
    struct Free {
      libdeflate_compressor* c;
      ~Free() { libdeflate_free_compressor(c); }
    } free{c};
    Done d;
    d.data.resize(libdeflate_gzip_compress_bound(c, in.size()));
    const std::size_t n = libdeflate_gzip_compress(c, in.data(), in.size(), d.data.data(), d.data.size());
    if (n == 0) throw std::runtime_error("gzip: deflate failed");
    d.data.resize(n);
    d.crc = 0;
    d.len = in.size();
    return d;
  }
#else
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
#endif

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

class GzipSource : public Compressed {
 public:
  explicit GzipSource(std::unique_ptr<ByteSource> raw) : Compressed(std::move(raw)) {
    std::memset(&z_, 0, sizeof z_);
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~GzipSource() override { inflateEnd(&z_); }

  std::size_t read(char* buf, std::size_t n) override {
    std::size_t got = 0;
    while (got == 0 && n != 0) {
      const bool have = refill();
      if (!have && !full_) {
        cut_ = in_member_;
        break;
      }
      if (have && !in_member_) {
        // Members may follow each other (a file appended to); zero bytes after the last one
        // are padding (tape blocks, preallocated files), which gzip ignores too; anything
        // else is not gzip.
        if (in_[in_pos_] == 0 || padded_) {
          padded_ = true;
          while (in_pos_ < in_len_ && in_[in_pos_] == 0) ++in_pos_;
          if (in_pos_ < in_len_) throw DataError("gzip: trailing data after the last member");
          continue;
        }
        if (static_cast<unsigned char>(in_[in_pos_]) != 0x1F)
          throw DataError("gzip: trailing data after the last member");
        if (inflateReset(&z_) != Z_OK) throw DataError("gzip: cannot restart");
        in_member_ = true;
      }
      z_.next_in = reinterpret_cast<Bytef*>(in_.data() + in_pos_);
      z_.avail_in = static_cast<uInt>(in_len_ - in_pos_);
      z_.next_out = reinterpret_cast<Bytef*>(buf);
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
      const uInt avail_out = z_.avail_out;
      const int r = inflate(&z_, Z_NO_FLUSH);
      in_pos_ = in_len_ - z_.avail_in;
      got = avail_out - z_.avail_out;
      full_ = z_.avail_out == 0;
      if (r == Z_STREAM_END) {
        in_member_ = false;
        full_ = false;
      } else if (r == Z_BUF_ERROR) {
        if (!have) {
          cut_ = in_member_;
          break;
        }
      } else if (r != Z_OK) {
        throw DataError(std::string("gzip: ") + (z_.msg != nullptr ? z_.msg : "corrupt data"));
      }
    }
    given_ += got;
    return got;
  }

 private:
  z_stream z_;
  bool in_member_ = true;
  bool full_ = false;
  bool padded_ = false;  // past the last member, in zero bytes
};

std::unique_ptr<Sink> writer(Sink& out, const CompressOptions& o) { return std::make_unique<GzipSink>(out, o); }
std::unique_ptr<ByteSource> reader(std::unique_ptr<ByteSource> raw) {
  return std::make_unique<GzipSource>(std::move(raw));
}

}  // namespace

constinit const Row gz{{Compression::gz, "gzip", ".gz", Levels{1, 9, 6}}, magics, writer, reader};

}  // namespace instgen::codec_impl
