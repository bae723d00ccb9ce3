#include "generator/sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "generator/os.hpp"

namespace instgen {

IoError::IoError(std::string file, int err) : IoError(std::move(file), std::strerror(err)) {}

FileSink::FileSink(std::string path, OpenMode mode) : path_(std::move(path)) {
  int flags = O_WRONLY | O_CREAT;
  switch (mode) {
    case OpenMode::append: flags |= O_APPEND; break;
    case OpenMode::truncate: flags |= O_TRUNC; break;
    case OpenMode::exclusive: flags |= O_EXCL; break;
  }
  fd_ = open_retrying(path_, flags);
  if (fd_ < 0) throw IoError(path_, errno);
}

FileSink::FileSink(int fd, std::string name) : path_(std::move(name)), fd_(fd), owned_(false) {}

FileSink::~FileSink() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

void FileSink::write(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd_, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      throw IoError(path_, errno);
    }
    if (k == 0) throw IoError(path_, ENOSPC);
    data += k;
    n -= static_cast<std::size_t>(k);
  }
}

void FileSink::finish() {
  if (fd_ < 0 || !owned_) return;
  const int fd = fd_;
  fd_ = -1;
  // After close() fails the descriptor is gone all the same; EINTR must not be retried.
  if (::close(fd) != 0 && errno != EINTR) throw IoError(path_, errno);
}

}  // namespace instgen
