#include <instgen/io.hpp>

#include <zlib.h>
#if INSTGEN_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/os.hpp"
#include "platform/sink.hpp"

namespace instgen {

namespace {

constexpr unsigned char zstd_magic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr unsigned char gzip_magic[] = {0x1F, 0x8B};

class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~FdSource() override {
    if (owned_) close_file(fd_);
  }
  std::size_t read(char* buf, std::size_t n) override {
    const std::ptrdiff_t k = read_some(fd_, buf, n);
    if (k < 0) throw IoError(name_, errno);
    return static_cast<std::size_t>(k);
  }
  std::uint64_t size_hint() const override { return bytes_left(fd_); }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    // Offsets count from the start of the file: only for a file opened here.
    if (!owned_) return -1;
    const std::ptrdiff_t k = read_some_at(fd_, buf, n, offset);
    if (k < 0 && errno != ENOSYS && errno != ESPIPE) throw IoError(name_, errno);
    return k;
  }

 private:
  int fd_;
  std::string name_;
  bool owned_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string s) : s_(std::move(s)) {}
  std::size_t read(char* buf, std::size_t n) override {
    n = std::min(n, s_.size() - pos_);
    std::memcpy(buf, s_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::uint64_t size_hint() const override { return s_.size() - pos_; }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    if (offset >= s_.size()) return 0;
    n = std::min<std::size_t>(n, s_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, s_.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string s_;
  std::size_t pos_ = 0;
};

// The bytes read to tell the format, handed out again before the rest.
class PrefixSource : public ByteSource {
 public:
  PrefixSource(std::string head, std::unique_ptr<ByteSource> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}
  std::size_t read(char* buf, std::size_t n) override {
    if (pos_ < head_.size()) {
      const std::size_t k = std::min(n, head_.size() - pos_);
      std::memcpy(buf, head_.data() + pos_, k);
      pos_ += k;
      // The rest in the same call: a codec then sees the whole first frame header at once.
      return k < n ? k + rest_->read(buf + k, n - k) : k;
    }
    return rest_->read(buf, n);
  }
  std::uint64_t size_hint() const override {
    const std::uint64_t rest = rest_->size_hint();
    return rest == 0 ? 0 : rest + (head_.size() - pos_);
  }
  // The head is the first bytes of the same content, which the rest reads again by offset.
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    return rest_->read_at(buf, n, offset);
  }

 private:
  std::string head_;
  std::size_t pos_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

// Compressed input, read in blocks and handed to a codec.
class Compressed : public ByteSource {
 protected:
  explicit Compressed(std::unique_ptr<ByteSource> raw)
      : raw_(std::move(raw)), in_(1 << 17), raw_size_(raw_->size_hint()) {}
  // Makes input available; false once the raw file is exhausted.
  bool refill() {
    if (in_pos_ < in_len_) return true;
    if (raw_eof_) return false;
    in_len_ = raw_->read(in_.data(), in_.size());
    in_pos_ = 0;
    raw_read_ += in_len_;
    if (in_len_ == 0) raw_eof_ = true;
    return in_len_ != 0;
  }
  std::unique_ptr<ByteSource> raw_;
  std::vector<char> in_;
  std::size_t in_pos_ = 0, in_len_ = 0;
  std::uint64_t raw_size_;
  std::uint64_t raw_read_ = 0;
  bool raw_eof_ = false;
  bool cut_ = false;
  std::uint64_t recorded_ = 0;  // the content's size as the stream records it; 0: none
  std::uint64_t given_ = 0;     // content handed out so far

 public:
  bool cut_short() const override { return cut_; }
  // A size a stream records is the writer's word, and a few patched bytes can make it any
  // size: it is believed only as far as the content so far bears it out, extrapolated from
  // the compressed bytes it took to the whole file, so that a reader sizing its store by it
  // holds at most a little more than the file can hold.
  std::uint64_t size_hint() const override {
    const std::uint64_t taken = raw_read_ - (in_len_ - in_pos_);
    if (recorded_ <= given_ || raw_size_ == 0 || taken == 0 || given_ == 0) return 0;
    constexpr double slack = 1.5;  // the ratio of a file's start to its whole
    const double whole = static_cast<double>(given_) / static_cast<double>(taken) *
                         static_cast<double>(raw_size_) * slack;
    const std::uint64_t bound = whole < static_cast<double>(recorded_) ? static_cast<std::uint64_t>(whole) : recorded_;
    return bound > given_ ? bound - given_ : 0;
  }
};

#if INSTGEN_HAVE_ZSTD
class ZstdSource : public Compressed {
 public:
  explicit ZstdSource(std::unique_ptr<ByteSource> raw) : Compressed(std::move(raw)), d_(ZSTD_createDCtx()) {
    if (d_ == nullptr) throw std::bad_alloc();
    // zstd --long=31 writes frames that need a 2 GiB window, more than the decoder takes
    // unasked (128 MiB). Up to that is allowed where the address space has room for it; a
    // window is only as much memory as the content written into it.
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

#endif

class GzipSource : public Compressed {
 public:
  explicit GzipSource(std::unique_ptr<ByteSource> raw) : Compressed(std::move(raw)) {
    std::memset(&z_, 0, sizeof z_);
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    // A member ends with its size mod 2^32: the last one's, from the end of a file that can
    // be read by offset, is the content's size when the file is one member under 4 GiB.
    unsigned char end[4];
    if (raw_size_ >= 18 && raw_->read_at(reinterpret_cast<char*>(end), 4, raw_size_ - 4) == 4)
      recorded_ = (end[0] | end[1] << 8 | end[2] << 16 | static_cast<std::uint64_t>(end[3]) << 24);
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
        if (static_cast<unsigned char>(in_[in_pos_]) != gzip_magic[0])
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

// `name` is for messages.
std::unique_ptr<ByteSource> decode(std::unique_ptr<ByteSource> raw, [[maybe_unused]] const std::string& name) {
  std::string head(4, '\0');
  std::size_t n = 0;
  while (n < head.size()) {
    const std::size_t k = raw->read(head.data() + n, head.size() - n);
    if (k == 0) break;
    n += k;
  }
  head.resize(n);
  const Compression c = sniff(head);
  auto all = std::make_unique<PrefixSource>(std::move(head), std::move(raw));
  switch (c) {
    case Compression::zst:
#if INSTGEN_HAVE_ZSTD
      return std::make_unique<ZstdSource>(std::move(all));
#else
      throw IoError(name, "zstd-compressed, and this build of instgen has no zstd");
#endif
    case Compression::gz: return std::make_unique<GzipSource>(std::move(all));
    case Compression::none: break;
  }
  return all;
}

}  // namespace

Compression sniff(std::string_view head) {
  auto starts = [&](const unsigned char* m, std::size_t k) {
    return head.size() >= k && std::memcmp(head.data(), m, k) == 0;
  };
  if (starts(zstd_magic, sizeof zstd_magic)) return Compression::zst;
  // A skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian), which pzstd writes
  // before every frame; the decoder passes over it.
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
      std::memcmp(head.data() + 1, "\x2A\x4D\x18", 3) == 0)
    return Compression::zst;
  if (starts(gzip_magic, sizeof gzip_magic)) return Compression::gz;
  return Compression::none;
}

std::unique_ptr<ByteSource> open_source(const std::string& path) {
  if (path == "-") {
    set_binary_mode(0);
    return decode(std::make_unique<FdSource>(0, "<stdin>", false), "<stdin>");
  }
  const int fd = open_for_reading(path);
  if (fd < 0) throw IoError(path, errno);
  return decode(std::make_unique<FdSource>(fd, path, true), path);
}

std::unique_ptr<ByteSource> memory_source(std::string bytes) {
  return decode(std::make_unique<MemorySource>(std::move(bytes)), "<memory>");
}

LineReader::LineReader(ByteSource& src, std::size_t buffer)
    : src_(src), buf_(std::max(buffer, max_line)) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) return true;
  const std::size_t k = src_.read(buf_.data() + end_, buf_.size() - end_);
  if (k == 0) eof_ = true;
  end_ += k;
  return k != 0;
}

bool LineReader::next(std::string_view& line) {
  std::size_t scanned = 0;
  for (;;) {
    const char* start = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    const std::size_t limit = std::min(avail, max_line);
    if (const void* nl = std::memchr(start + scanned, '\n', limit - std::min(scanned, limit))) {
      const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
      line = {start, len};
      pos_ += len;
      ++lines_;
      return true;
    }
    if (avail >= max_line || (eof_ && avail > 0)) {
      // An overlong line, or the last line without its '\n'.
      line = {start, limit};
      pos_ += limit;
      ++lines_;
      return true;
    }
    if (eof_) return false;
    scanned = avail;
    fill();
  }
}

}  // namespace instgen
