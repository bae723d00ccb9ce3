#include "lib/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace instgen {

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
