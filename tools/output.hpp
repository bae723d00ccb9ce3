#pragma once
// Files the tool writes. A replaced file is written under a temporary name in its own
// directory and put in place of the final name only once complete, so neither a failure nor
// an interruption leaves a partial file under the final name.

#include <memory>
#include <string>

#include "platform/sink.hpp"
#include "platform/command.hpp"

namespace instgen::tool {

class Output {
 public:
  enum class Mode { replace, append };
  // Throws IoError naming `path` when the target cannot be written, or is being written by
  // another run and `options` say not to wait.
  Output(std::string path, Mode mode, WriteOptions options = {});
  // Standard output (binary); never closed.
  static Output standard_output();
  Output(Output&&) noexcept = default;
  // A file appended to and not committed is cut back to what it held.
  ~Output();

  Sink& sink() { return *sink_; }
  // Sets aside room for `bytes` more in a regular file this object opened (the size stays as
  // it is; a failure undone gives the room back). Not for standard output, where the place the
  // text goes is only a guess.
  void reserve(std::uint64_t bytes);
  // Closes the file and, when replacing, puts it in place. Throws IoError.
  void commit();
  // After `cause`, a failure while writing: leaves the target as it was (the temporary
  // removed, or an appended file cut back) and returns the error to report.
  IoError undo(const IoError& cause);

  const std::string& path() const { return path_; }
  // The line to show when the file held part of an append an earlier run did not finish,
  // which was cut off before this one ("FILE: ..."); empty otherwise.
  std::string notice() const { return sink_->cut_back_notice(); }

 private:
  Output() = default;

  std::string path_;
  std::unique_ptr<Replacement> replacement_;  // when the file is replaced
  std::unique_ptr<FileSink> sink_;
  bool committed_ = false;
  bool sync_ = false;
  bool opened_ = false;  // by this object, not inherited as standard output
};

}  // namespace instgen::tool
