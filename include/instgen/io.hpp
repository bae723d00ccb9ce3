#pragma once
// Advanced: the byte streams under the library, for programs that read and write instance
// files their own way (the instgen command, the Python module) rather than through load(),
// verify_file() and the generator programs. Where instance text goes (sinks), where file
// content comes from (sources, decompressed as needed), compressing sinks, and a load from
// any source.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <instgen/instance.hpp>
#include <instgen/names.hpp>

#include <instgen/export.hpp>

namespace instgen {

// A failure to open, write or close `file`; what() is "file: reason".
class INSTGEN_API IoError : public std::runtime_error {
 public:
  IoError(std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}
  // From errno.
  IoError(std::string file, int err);
  const std::string& file() const { return file_; }
  // The system's reason alone, for messages that name the file their own way.
  const std::string& reason() const { return reason_; }
  // The errno it was made from; 0 when it was made from a reason alone.
  int error() const { return error_; }

 private:
  std::string file_;
  std::string reason_;
  int error_ = 0;
};

// Where instance text goes. Writers hand over large blocks; every failure is an exception
// that names the file and the system's reason, so nothing is reported done that was not.
class INSTGEN_API Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const char* data, std::size_t n) = 0;
  // Flushes and checks everything still pending; after it returns the bytes are handed on.
  virtual void finish() {}
  // Where the next byte lands in a regular file, for writers that cut their writes at
  // boundaries of the file; nullopt where no such boundary means anything.
  virtual std::optional<std::uint64_t> position() const { return std::nullopt; }
};

// Collects the bytes in memory (tests, small instances).
class INSTGEN_API StringSink : public Sink {
 public:
  void write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

// Compressing sinks: zstd (the library's own worker threads) and gzip (independent blocks
// compressed in parallel: joined into one member, as pigz does, with zlib; a member each, as
// bgzip writes them, with libdeflate).
struct CompressOptions {
  Compression method = Compression::none;
  std::optional<int> level;  // nothing: the codec's default level
  unsigned threads = 0;      // 0: compress on the writing thread
  std::uint64_t size = 0;    // bytes to come, when known (0: unknown), for codecs that record it
};

class ByteSource;

// A codec's range of levels and the one it takes when given none.
struct Levels {
  int min, max, default_level;
};

// Bytes a codec's files begin with; where `mask` is given, only its set bits must match.
struct Magic {
  std::string_view bytes;
  std::string_view mask = {};
};

// One codec: plain text (the codec that changes nothing) or a compressed format.
struct Codec {
  Compression method;
  std::string_view name;          // the format's own name: "none", "zstd", "gzip"
  std::string_view suffix;        // what its files' names end with: "", ".zst", ".gz"
  std::span<const Magic> magics;  // how its files begin; none for plain text
  std::optional<Levels> levels;   // nothing for a codec without levels
  // The writer and the reader; null where this build has no library for the codec.
  std::unique_ptr<Sink> (*writer)(Sink& out, const CompressOptions& o);
  std::unique_ptr<ByteSource> (*reader)(std::unique_ptr<ByteSource> raw);
};

// A codec's short name, which the command's --compress and Python's compress= take: its
// files' suffix without the dot ("zst", "gz"), and "none" for plain text.
constexpr std::string_view short_name(const Codec& c) {
  return c.suffix.empty() ? c.name : c.suffix.substr(1);
}

// Every codec, in the order of Compression.
INSTGEN_API std::span<const Codec> codecs();
INSTGEN_API const Codec& codec(Compression c);

// Whether this build has the codec (zstd is optional, for platforms without a build of it).
INSTGEN_API bool compression_available(Compression c);

// A sink that compresses into `out` and finishes it in its own finish(). For
// Compression::none, a sink that passes the bytes through. Throws std::invalid_argument for a
// level outside the codec's range (or any level for a codec without levels), and
// std::runtime_error when this build lacks the codec.
INSTGEN_API std::unique_ptr<Sink> compressor(Sink& out, const CompressOptions& o);

// Reading instance files: plain or any codec's, told apart by their first bytes.

// A compressed stream that is not well formed; what() names the codec and its reason.
class INSTGEN_API DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class INSTGEN_API ByteSource {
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
  // The whole content at once, in memory that stays valid while the source lives, without
  // moving through it: for sources that have it so without a copy (a plain file mapped into
  // memory, bytes held in memory). Nothing where the source cannot.
  virtual std::optional<std::span<const char>> contents() { return std::nullopt; }
};

// Opens `path` ("-" for standard input) and decompresses what needs it. Throws IoError.
INSTGEN_API std::unique_ptr<ByteSource> open_source(const std::string& path);
// The same, for a caller that may have to give up (a user's interrupt): once `stop` is set,
// the open or the next read throws IoError with error() == EINTR. It is looked at before
// every read and, while the source waits for input (a FIFO without a writer yet, a pipe
// nobody writes), every stop_poll_ms. `stop` must outlive the source.
inline constexpr int stop_poll_ms = 50;
INSTGEN_API std::unique_ptr<ByteSource> open_source(const std::string& path, const std::atomic<bool>& stop);
// The compression found at the start of a file (the longest magic that matches), for messages
// and tests; reading as many bytes as sniff_size() is always enough to tell.
INSTGEN_API Compression sniff(std::string_view head);
INSTGEN_API std::size_t sniff_size();

// Decompresses bytes held in memory (tests, fuzzing); the source keeps its own copy.
INSTGEN_API std::unique_ptr<ByteSource> memory_source(std::string bytes);

// Lines of a source. A line is returned with its '\n' (and any '\r' before it); the last line
// of a file may lack it. A line longer than max_line is returned in pieces of max_line bytes,
// none ending in '\n', so no input makes the reader hold more than that.
class INSTGEN_API LineReader {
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

// How a load spreads its work. threads = 0 reads every line on the calling thread; otherwise
// a reading (and decompressing) thread cuts the text into chunks of whole lines and `threads`
// workers parse the pair lines of several chunks at once. Both give the same instance and the
// same errors.
struct LoadTuning {
  unsigned threads = 0;
  std::size_t chunk = 1 << 20;  // bytes per chunk
};
INSTGEN_API LoadTuning default_load_tuning();

// Reads the instance `src` holds. `path` names the input in errors and, when it is an
// instance name, gives the N the header must agree with. Throws LoadError.
INSTGEN_API Instance load(ByteSource& src, const std::string& path);
INSTGEN_API Instance load(ByteSource& src, const std::string& path, const LoadTuning& tuning);

}  // namespace instgen
