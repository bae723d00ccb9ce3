/*
 * Writes bytes to a descriptor until all are taken, turning a failed open, write or finishing
 * close into an IoError naming the file; a descriptor passed in stays open.
 */
#include "generator/sink.hpp"

#include <cerrno>
#include <cstring>

#include "generator/os.hpp"

namespace instgen {

IoError::IoError(std::string file, int err) : IoError(std::move(file), std::strerror(err)) {}

FileSink::FileSink(std::string path, OpenMode mode) : path_(std::move(path)) {
  fd_ = open_for_writing(path_, mode);
  if (fd_ < 0) throw IoError(path_, errno);
}

FileSink::FileSink(int fd, std::string name) : path_(std::move(name)), fd_(fd), owned_(false) {
  set_binary_mode(fd_);
}

FileSink::~FileSink() {
  if (fd_ >= 0 && owned_) close_file(fd_);
}

void FileSink::write(const char* data, std::size_t n) {
  while (n > 0) {
    const std::ptrdiff_t k = write_some(fd_, data, n);
    if (k < 0) throw IoError(path_, errno);
    // Zero progress would loop forever, so it is reported as a full disk.
    if (k == 0) throw IoError(path_, ENOSPC);
    data += k;
    n -= static_cast<std::size_t>(k);
  }
}

void FileSink::finish() {
  if (fd_ < 0 || !owned_) return;
  const int fd = fd_;
  // Cleared before closing, so the destructor cannot close the descriptor again if this throws.
  fd_ = -1;
  if (close_file(fd) != 0) throw IoError(path_, errno);
}

}  // namespace instgen
