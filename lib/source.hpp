#pragma once
// Reading instance files: plain, zstd or gzip, told apart by their first bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <instgen/names.hpp>

namespace instgen {

// A compressed stream that is not well formed; what() names the codec and its reason.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes of the (decompressed) content; 0 only at its end. Throws IoError when the
  // file cannot be read and DataError when a compressed stream is corrupt.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
  // True when the content ended inside a compressed frame, i.e. the file was cut short.
  virtual bool cut_short() const { return false; }
  // Bytes of content still to come, as far as known (from a plain file's size or the size a
  // zstd frame records); 0 when unknown. A reader may size its store by it, never trust it.
  virtual std::uint64_t size_hint() const { return 0; }
  // Up to n bytes of the content from `offset` on, without moving through it, and safe to
  // call from several threads at once: for sources that can (plain files, memory). Returns
  // the bytes read (0 at the end), or -1 when this source cannot; throws IoError.
  virtual std::ptrdiff_t read_at(char* /*buf*/, std::size_t /*n*/, std::uint64_t /*offset*/) { return -1; }
};

// Opens `path` ("-" for standard input) and decompresses what needs it. Throws IoError.
std::unique_ptr<ByteSource> open_source(const std::string& path);
// The compression found at the start of a file, for messages and tests.
Compression sniff(std::string_view head);

// Decompresses bytes held in memory (tests, fuzzing); the source keeps its own copy.
std::unique_ptr<ByteSource> memory_source(std::string bytes);

// Lines of a source. A line is returned with its '\n' (and any '\r' before it); the last line
// of a file may lack it. A line longer than max_line is returned in pieces of max_line bytes,
// none ending in '\n', so no input makes the reader hold more than that.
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
