#include "tools/output.hpp"

#include <cerrno>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "platform/temporaries.hpp"

namespace instgen::tool {

Output::Output(std::string path, Mode mode, WriteOptions options)
    : path_(std::move(path)), sync_(options.sync), opened_(true) {
  if (mode == Mode::append) {
    sink_ = std::make_unique<FileSink>(path_, OpenMode::append, options);
    return;
  }
  switch (file_kind(path_)) {
    case FileKind::directory:
      throw IoError(path_, EISDIR);
    // A device or a FIFO is no instance file (and a FIFO's open would wait for a reader).
    case FileKind::other:
      throw IoError(path_, std::string(not_regular));
    case FileKind::missing:
    case FileKind::regular:
      break;
  }
  replacement_ = std::make_unique<Replacement>(path_, options);
  sink_ = std::make_unique<FileSink>(replacement_->fd(), path_);
}

Output Output::standard_output() {
  Output o;
  prefer_large_pipe(1);
  o.sink_ = std::make_unique<FileSink>(1, "<stdout>");
  return o;
}

Output::~Output() {
  if (sink_ && !committed_) sink_->undo_append();
}

void Output::reserve(std::uint64_t bytes) {
  if (!opened_) return;
  if (const auto at = sink_->position()) reserve_space(sink_->fd(), *at, bytes);
}

void Output::commit() {
  sink_->finish();
  if (replacement_) replacement_->commit(sync_);
  committed_ = true;
}

IoError Output::undo(const IoError& cause) {
  replacement_.reset();
  return sink_->undo_append(cause);
}

// The parts of a replacement that are the same on every system; the rest is in the platform
// layer.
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
