#include <instgen/codecs.hpp>
#include <instgen/source.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "lib/codecs/codec.hpp"
#include "platform/os.hpp"
#include "platform/sink.hpp"

namespace instgen {

namespace {

// A file descriptor as a source, closed at the end only when owned. With a stop flag, which must
// outlive the source, reads end in an IoError carrying EINTR once the flag is set.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name, bool owned, const std::atomic<bool>* stop = nullptr)
      : fd_(fd), name_(std::move(name)), owned_(owned), stop_(stop) {}
  ~FdSource() override {
    if (map_ != nullptr) unmap_file(map_, map_size_);
    if (owned_) close_file(fd_);
  }
  std::size_t read(char* buf, std::size_t n) override {
    if (stop_ != nullptr) {
      // Waits in slices of stop_poll_ms and looks at the flag before each, so that input which
      // never arrives cannot hold up a stop.
      do {
        check_stop();
      } while (!wait_for_input(fd_, stop_poll_ms));
    }
    const std::ptrdiff_t k = read_some(fd_, buf, n);
    if (k < 0) throw IoError(name_, errno);
    return static_cast<std::size_t>(k);
  }
  std::uint64_t size_hint() const override { return bytes_left(fd_); }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    // Offsets count from the start of the file: only for a file opened here.
    if (!owned_) return -1;
    if (stop_ != nullptr) check_stop();
    const std::ptrdiff_t k = read_some_at(fd_, buf, n, offset);
    // These two errors mean that the descriptor cannot be read by position, so the caller gets -1
    // and can read it as a stream; other errors are real read failures.
    if (k < 0 && errno != ENOSYS && errno != ESPIPE) throw IoError(name_, errno);
    return k;
  }
  // Mapped on first asking, like read_at only for a file opened here.
  std::optional<std::span<const char>> contents() override {
    if (!owned_) return std::nullopt;
    // A failed mapping is remembered and not tried again. The flag and the map are set without a
    // lock, so the first call must come before threads share the source.
    if (!mapping_tried_) {
      mapping_tried_ = true;
      map_ = map_file(fd_, map_size_);
    }
    if (map_ == nullptr) return std::nullopt;
    return std::span<const char>(map_, static_cast<std::size_t>(map_size_));
  }

 private:
  void check_stop() const {
    if (stop_->load(std::memory_order_relaxed)) throw IoError(name_, EINTR);
  }

  int fd_;
  std::string name_;
  bool owned_;
  const std::atomic<bool>* stop_;
  bool mapping_tried_ = false;
  const char* map_ = nullptr;
  std::uint64_t map_size_ = 0;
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
  std::optional<std::span<const char>> contents() override { return std::span<const char>(s_); }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    // Checked first, as the subtraction below would wrap around for an offset past the end.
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
  // An unknown rest stays unknown: 0 is passed on even while head bytes are waiting, since their
  // number alone would pass for the whole size.
  std::uint64_t size_hint() const override {
    const std::uint64_t rest = rest_->size_hint();
    return rest == 0 ? 0 : rest + (head_.size() - pos_);
  }
  // The head is the first bytes of the same content, which the rest reads again by offset.
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    return rest_->read_at(buf, n, offset);
  }
  std::optional<std::span<const char>> contents() override { return rest_->contents(); }

 private:
  std::string head_;
  std::size_t pos_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

bool matches(std::string_view head, const codec_impl::Magic& m) {
  if (head.size() < m.bytes.size()) return false;
  for (std::size_t i = 0; i < m.bytes.size(); ++i) {
    const auto mask = i < m.mask.size() ? static_cast<unsigned char>(m.mask[i]) : 0xFFu;
    if (((static_cast<unsigned char>(head[i]) ^ static_cast<unsigned char>(m.bytes[i])) & mask) != 0) return false;
  }
  return true;
}

// `name` is for messages.
std::unique_ptr<ByteSource> decode(std::unique_ptr<ByteSource> raw, const std::string& name) {
  std::string head(sniff_size(), '\0');
  std::size_t n = 0;
  while (n < head.size()) {
    const std::size_t k = raw->read(head.data() + n, head.size() - n);
    if (k == 0) break;
    n += k;
  }
  head.resize(n);
  const codec_impl::Row& r = codec_impl::row(sniff(head));
  std::unique_ptr<ByteSource> all = std::make_unique<PrefixSource>(std::move(head), std::move(raw));
  if (r.reader == nullptr) {
    const std::string name_of = std::string(r.codec.name);
    throw IoError(name, name_of + "-compressed, and this build of instgen has no " + name_of);
  }
  return r.reader(std::move(all));
}

}  // namespace

namespace codec_impl {

// The size is asked of raw_, as the parameter is empty after the move, and before anything is
// read, so that it covers all the compressed bytes this object will take.
Compressed::Compressed(std::unique_ptr<ByteSource> raw)
    : raw_(std::move(raw)), in_(1 << 17), raw_size_(raw_->size_hint()) {}

// True while in_ holds unused input. The buffer is read anew only when used up, so a decoder must
// advance in_pos_ to get on; after the end is met, raw_ is not read again.
bool Compressed::refill() {
  if (in_pos_ < in_len_) return true;
  if (raw_eof_) return false;
  in_len_ = raw_->read(in_.data(), in_.size());
  in_pos_ = 0;
  raw_read_ += in_len_;
  if (in_len_ == 0) raw_eof_ = true;
  return in_len_ != 0;
}

// Estimates the whole content from the ratio so far. With 4 MB given from 1 MB taken of a 10 MB
// file, the whole is put at 40 MB and the hint is 36 MB. A recorded size of 100 MB is held down to
// 40 * 1.25 = 50 MB, so the hint is 46 MB: a false record cannot ask for far more than the data
// suggests.
std::uint64_t Compressed::size_hint() const {
  // Input still waiting in in_ has produced nothing yet and would lower the ratio.
  const std::uint64_t taken = raw_read_ - (in_len_ - in_pos_);
  if (raw_size_ == 0 || taken == 0 || given_ == 0) return 0;
  const double whole = static_cast<double>(given_) / static_cast<double>(taken) * static_cast<double>(raw_size_);
  constexpr double slack = 1.25;  // for a file whose start compresses better than its whole
  const std::uint64_t bound =
      recorded_ == 0 ? static_cast<std::uint64_t>(whole)
                     : (whole * slack < static_cast<double>(recorded_) ? static_cast<std::uint64_t>(whole * slack) : recorded_);
  return bound > given_ ? bound - given_ : 0;
}

}  // namespace codec_impl

Compression sniff(std::string_view head) {
  // Plain text, with no magic, is what nothing else claims.
  Compression found = Compression::none;
  std::size_t longest = 0;
  for (const codec_impl::Row* r : codec_impl::rows()) {
    for (const codec_impl::Magic& m : r->magics) {
      if (m.bytes.size() > longest && matches(head, m)) {
        found = r->codec.method;
        longest = m.bytes.size();
      }
    }
  }
  return found;
}

std::size_t sniff_size() {
  std::size_t n = 0;
  for (const codec_impl::Row* r : codec_impl::rows()) {
    for (const codec_impl::Magic& m : r->magics) n = std::max(n, m.bytes.size());
  }
  return n;
}

std::unique_ptr<ByteSource> open_source(const std::string& path) {
  if (path == "-") {
    set_binary_mode(0);
    // Not owned: descriptor 0 is left open, and reading by position is refused because the stream
    // may not begin at the file's start.
    return decode(std::make_unique<FdSource>(0, "<stdin>", false), "<stdin>");
  }
  const int fd = open_for_reading(path);
  if (fd < 0) throw IoError(path, errno);
  return decode(std::make_unique<FdSource>(fd, path, true), path);
}

std::unique_ptr<ByteSource> open_source(const std::string& path, const std::atomic<bool>& stop) {
  if (path == "-") {
    set_binary_mode(0);
    return decode(std::make_unique<FdSource>(0, "<stdin>", false, &stop), "<stdin>");
  }
  const int fd = open_for_reading_at_once(path);
  if (fd < 0) throw IoError(path, errno);
  return decode(std::make_unique<FdSource>(fd, path, true, &stop), path);
}

std::unique_ptr<ByteSource> memory_source(std::string bytes) {
  return decode(std::make_unique<MemorySource>(std::move(bytes)), "<memory>");
}

std::unique_ptr<ByteSource> decoded_source(std::unique_ptr<ByteSource> raw,
                                           const std::string& name) {
  return decode(std::move(raw), name);
}

}  // namespace instgen
