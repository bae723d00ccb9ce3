#pragma once
// Lines of a source, for the library's sequential readers.

#include <cstddef>
#include <cstdint>
#include <instgen/source.hpp>
#include <string_view>
#include <vector>

namespace instgen {

// A line is returned with its '\n' (and any '\r' before it); the last line of a file may lack
// it. A line longer than max_line is returned in pieces of max_line bytes, none ending in
// '\n', so no input makes the reader hold more than that.
class LineReader {
 public:
  static constexpr std::size_t max_line = 1 << 16;
  explicit LineReader(ByteSource& src, std::size_t buffer = 1 << 20);

  // False at the end of the content.
  bool next(std::string_view& line);
  // Number of lines returned so far.
  std::uint64_t line_number() const { return lines_; }
  // The bytes read from the source but not yet returned as lines.
  std::string_view buffered() const { return {buf_.data() + pos_, end_ - pos_}; }

 private:
  bool fill();
  ByteSource& src_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  std::uint64_t lines_ = 0;
};

}  // namespace instgen
