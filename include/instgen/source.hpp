#pragma once
// Advanced: where the content of instance files comes from, for programs that read them their
// own way (the instgen command, the Python module) rather than through load(path) and
// verify_file(): a file, standard input or bytes in memory, plain or any codec's (told apart
// by their first bytes, decompressed as read), and a load from any of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <instgen/export.hpp>
#include <instgen/instance.hpp>
#include <instgen/sink.hpp>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace instgen {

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
  virtual std::ptrdiff_t read_at(char* /*buf*/, std::size_t /*n*/, std::uint64_t /*offset*/) {
    return -1;
  }
  // The whole content at once, in memory that stays valid while the source lives, without
  // moving through it: for sources that have it so without a copy (a plain file mapped into
  // memory, bytes held in memory). Nothing where the source cannot.
  virtual std::optional<std::span<const char>> contents() { return std::nullopt; }
};

// Opens `path` ("-" for standard input) and decompresses what needs it. Throws IoError, also
// for a codec this build lacks.
INSTGEN_API std::unique_ptr<ByteSource> open_source(const std::string& path);
// The same, for a caller that may have to give up (a user's interrupt): once `stop` is set,
// the open or the next read throws IoError with error() == EINTR. It is looked at before
// every read and, while the source waits for input (a FIFO without a writer yet, a pipe
// nobody writes), every stop_poll_ms. `stop` must outlive the source.
inline constexpr int stop_poll_ms = 50;
INSTGEN_API std::unique_ptr<ByteSource> open_source(const std::string& path,
                                                    const std::atomic<bool>& stop);

// Decompresses bytes held in memory; the source keeps its own copy.
INSTGEN_API std::unique_ptr<ByteSource> memory_source(std::string bytes);

// Decompresses what `raw` reads, as open_source() does a file's bytes, for content that comes
// from elsewhere (a JavaScript stream). `name` names it in errors. Throws IoError for a codec
// this build lacks.
INSTGEN_API std::unique_ptr<ByteSource> decoded_source(std::unique_ptr<ByteSource> raw,
                                                       const std::string& name);

// Reads the instance `src` holds. `path` names the input in errors and, when it is an
// instance name, gives the N the header must agree with. Throws LoadError. The pair lines are
// parsed on default_threads() threads, or on the calling thread alone for content known to be
// too small to pay for them.
INSTGEN_API Instance load(ByteSource& src, const std::string& path);
// The same with `threads` threads parsing the pair lines while one reads (and decompresses)
// the content; 0 reads and parses everything on the calling thread. Any number gives the same
// instance and the same errors.
INSTGEN_API Instance load(ByteSource& src, const std::string& path, unsigned threads);

}  // namespace instgen
