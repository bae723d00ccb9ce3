#pragma once
// Advanced: where instance text goes, for programs that write instance files their own way
// (the instgen command, the Python module) rather than through write_instance().

#include <cstddef>
#include <cstdint>
#include <instgen/export.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace instgen {

// A failure to open, read, write or close `file`; what() is "file: reason".
class INSTGEN_API IoError : public std::runtime_error {
 public:
  IoError(std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason),
        file_(std::move(file)),
        reason_(std::move(reason)) {}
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

}  // namespace instgen
