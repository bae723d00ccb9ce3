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

}  // namespace instgen::tool
