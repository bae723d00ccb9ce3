#include "tools/output.hpp"

#include <cerrno>

#include "platform/os.hpp"
#include "platform/command.hpp"
#include "platform/temporaries.hpp"

namespace instgen::tool {

Output::Output(const std::string& path, Mode mode) : opened_(true) {
  if (mode == Mode::append) {
    sink_ = std::make_unique<FileSink>(path, OpenMode::append);
    return;
  }
  switch (file_kind(path)) {
    case FileKind::directory: throw IoError(path, EISDIR);
    case FileKind::other:
      // A device, a FIFO or a link to one cannot be replaced; it is written in place.
      sink_ = std::make_unique<FileSink>(path, OpenMode::truncate);
      return;
    case FileKind::missing:
    case FileKind::regular: break;
  }
  replacement_ = std::make_unique<Replacement>(path);
  sink_ = std::make_unique<FileSink>(replacement_->fd(), path);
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
  if (replacement_) replacement_->commit();
  committed_ = true;
}

IoError Output::undo(const IoError& cause) {
  replacement_.reset();
  return sink_->undo_append(cause);
}

// The parts of a replacement that are the same on every system; the rest is in the platform
// layer.
Replacement::Replacement(Replacement&& o) noexcept
    : path_(std::move(o.path_)), target_(std::move(o.target_)), temp_(std::move(o.temp_)),
      fd_(o.fd_), slot_(o.slot_) {
  o.temp_.clear();
  o.fd_ = -1;
  o.slot_ = -1;
}

Replacement::~Replacement() { discard(); }

void Replacement::discard() noexcept {
  if (fd_ >= 0) close_file(fd_);
  fd_ = -1;
  if (!temp_.empty()) remove_file(temp_);
  temp_.clear();
  temporaries::disarm(slot_);
  slot_ = -1;
}

}  // namespace instgen::tool
