#pragma once
// A sink into a file (or an open descriptor), through the platform layer's calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <instgen/io.hpp>

#include "platform/os.hpp"

namespace instgen {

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
  // The descriptor, for what a sink does not do itself (reserving room); -1 once closed.
  int fd() const { return fd_; }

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

}  // namespace instgen
