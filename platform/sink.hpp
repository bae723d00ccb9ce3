#pragma once
// Where instance text goes. Writers hand over large blocks; every failure is an exception
// that names the file and the system's reason, so nothing is reported done that was not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/os.hpp"

namespace instgen {

// A failure to open, write or close `file`; what() is "file: reason".
class IoError : public std::runtime_error {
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

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const char* data, std::size_t n) = 0;
  // Flushes and checks everything still pending; after it returns the bytes are handed on.
  virtual void finish() {}
  // Where the next byte lands in a regular file, for writers that cut their writes at
  // boundaries of the file; nullopt where no such boundary means anything.
  virtual std::optional<std::uint64_t> position() const { return std::nullopt; }
};

// A file written with plain system calls; write() loops until every byte is taken.
class FileSink : public Sink {
 public:
  FileSink(std::string path, OpenMode mode);
  // An already open descriptor (e.g. stdout), not closed by finish(); `name` is for messages.
  FileSink(int fd, std::string name);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const char* data, std::size_t n) override;
  std::optional<std::uint64_t> position() const override { return at_; }
  // Closes the file and reports a failing close (on some file systems the first sign of a
  // lost write).
  void finish() override;
  const std::string& path() const { return path_; }

  // For a file opened to append: cuts it back to the size it had when it was opened (removes
  // it when the open made it), so that an instance that could not be written whole is not
  // written at all, and closes it. Also after finish() failed. Returns 0, or the errno value
  // of the failure to cut it back.
  int undo_append() noexcept;
  // The same after `cause`, a failure of this file: the error to report, which also tells
  // when the file could not be cut back.
  IoError undo_append(const IoError& cause);

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = true;
  std::optional<std::uint64_t> appended_at_;  // size when opened to append a regular file
  bool created_ = false;                       // opened to append, and made by this open
  std::optional<std::uint64_t> at_;            // where the next write lands, in a regular file
};

// Collects the bytes in memory (tests, small instances).
class StringSink : public Sink {
 public:
  void write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

}  // namespace instgen
