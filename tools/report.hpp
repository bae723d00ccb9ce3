#pragma once
// Reports on standard output, written from whichever thread has the next line: a write that
// fails is caught where it failed, since only that thread's errno holds the reason.

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace instgen::tool {

// A report that could not be written; what() is "write error: REASON".
class WriteError : public std::runtime_error {
 public:
  explicit WriteError(int err)
      : std::runtime_error(std::string("write error: ") + std::strerror(err)) {}
};

// The result of fputs, fprintf or fflush on a report: throws WriteError when it failed.
inline void check_report(int result) {
  if (result < 0) throw WriteError(errno != 0 ? errno : EIO);
}

}  // namespace instgen::tool
