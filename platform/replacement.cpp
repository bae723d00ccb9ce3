// The parts of platform/command.hpp's Replacement that are the same on every system; the rest
// is in command_posix.cpp and command_windows.cpp.
#include <cerrno>
#include <string>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "platform/sink.hpp"
#include "platform/temporaries.hpp"

namespace instgen::tool {

Replacement::Replacement(Replacement&& o) noexcept
    : path_(std::move(o.path_)),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      fd_(o.fd_),
      slot_(o.slot_),
      options_(std::move(o.options_)),
      lock_(o.lock_) {
  o.temp_.clear();
  o.fd_ = -1;
  o.slot_ = -1;
  o.lock_ = -1;
}

Replacement::~Replacement() { discard(); }

void Replacement::discard() noexcept {
  if (fd_ >= 0) close_file(fd_);
  fd_ = -1;
  if (!temp_.empty()) remove_file(temp_);
  temp_.clear();
  temporaries::disarm(slot_);
  slot_ = -1;
  if (lock_ >= 0) close_file(lock_);
  lock_ = -1;
}

void Replacement::close_temporary(bool sync) {
  const int err = sync && sync_data(fd_) != 0 ? errno : 0;
  const int fd = fd_;
  fd_ = -1;
  const int close_err = close_file(fd) != 0 ? errno : 0;
  if (err == 0 && close_err == 0) return;
  discard();
  throw IoError(path_, err != 0 ? err : close_err);
}

void Replacement::lock_target() {
  if (lock_ >= 0) return;
  lock_ = lock_existing(target_, options_);
  if (lock_ >= 0 || errno == ENOENT) return;
  const int err = errno;
  discard();
  if (err == EWOULDBLOCK) throw IoError(path_, std::string(in_use));
  throw IoError(path_, err);
}

void Replacement::replaced(bool sync) {
  // A record of an unfinished append to the old file must not cut the new one back.
  forget_unfinished_append(target_);
  const int err = sync && sync_directory(dir_of(target_)) != 0 ? errno : 0;
  // Runs waiting for the old file find it gone from the name and take the new one.
  if (lock_ >= 0) close_file(lock_);
  lock_ = -1;
  if (err != 0) throw IoError(path_, err);
}

}  // namespace instgen::tool
