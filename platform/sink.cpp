#include "platform/sink.hpp"

#include <cerrno>
#include <cstring>

#include "platform/os.hpp"

namespace instgen {

IoError::IoError(std::string file, int err) : IoError(std::move(file), std::strerror(err)) {
  error_ = err;
}

FileSink::FileSink(std::string path, OpenMode mode) : path_(std::move(path)) {
  if (mode == OpenMode::append) {
    // A file this run makes is removed again when its instance fails, not left empty.
    fd_ = open_for_writing(path_, OpenMode::exclusive);
    if (fd_ >= 0) {
      created_ = true;
      appended_at_ = 0;
      at_ = 0;
      return;
    }
  }
  fd_ = open_for_writing(path_, mode);
  if (fd_ < 0) throw IoError(path_, errno);
  if (file_size(fd_, at_) != 0) {
    const int err = errno;
    close_file(fd_);
    fd_ = -1;
    throw IoError(path_, err);
  }
  if (mode == OpenMode::append) appended_at_ = at_;
}

FileSink::FileSink(int fd, std::string name) : path_(std::move(name)), fd_(fd), owned_(false) {
  set_binary_mode(fd_);
  // A new or appended-to file is written at its end; elsewhere this is a guess, which only
  // costs the alignment of the writes.
  if (file_size(fd_, at_) != 0) at_.reset();
}

FileSink::~FileSink() {
  if (fd_ >= 0 && owned_) close_file(fd_);
}

void FileSink::write(const char* data, std::size_t n) {
  while (n > 0) {
    const std::ptrdiff_t k = write_some(fd_, data, n);
    if (k < 0) throw IoError(path_, errno);
    if (k == 0) throw IoError(path_, ENOSPC);
    data += k;
    n -= static_cast<std::size_t>(k);
    if (at_) *at_ += static_cast<std::uint64_t>(k);
  }
}

int FileSink::undo_append() noexcept {
  if (!appended_at_ || !owned_) return 0;
  int err = 0;
  if (created_) {
    if (fd_ >= 0) close_file(fd_);
    fd_ = -1;
    appended_at_.reset();
    return remove_file(path_) == 0 ? 0 : errno;
  }
  // After a failed close the file is opened again to be cut back.
  const int fd = fd_ >= 0 ? fd_ : open_for_writing(path_, OpenMode::append);
  if (fd < 0 || truncate_file(fd, *appended_at_) != 0) err = errno;
  if (fd >= 0) close_file(fd);
  fd_ = -1;
  appended_at_.reset();
  return err;
}

IoError FileSink::undo_append(const IoError& cause) {
  const int err = undo_append();
  if (err == 0) return cause;
  return IoError(cause.file(), cause.reason() + "; cutting it back to what it held failed: " + std::strerror(err));
}

void FileSink::finish() {
  if (fd_ < 0 || !owned_) return;
  const int fd = fd_;
  fd_ = -1;
  if (close_file(fd) != 0) throw IoError(path_, errno);
}

}  // namespace instgen
