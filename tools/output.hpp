#pragma once
// Files the tool writes. A replaced file is written under a temporary name in its own
// directory and renamed over the final name only once complete, so neither a failure nor an
// interruption leaves a partial file under the final name.

#include <memory>
#include <string>

#include "generator/sink.hpp"

namespace instgen::tool {

class Output {
 public:
  enum class Mode { replace, append };
  // Throws IoError naming `path` when the target cannot be written.
  Output(std::string path, Mode mode);
  // Standard output; never closed.
  static Output standard_output();
  Output(Output&&) noexcept;
  ~Output();

  Sink& sink() { return *sink_; }
  // Closes the file and, when replacing, renames it into place. Throws IoError.
  void commit();

  const std::string& path() const { return path_; }

 private:
  Output() = default;
  void discard() noexcept;

  std::string path_;   // the final name, as given
  std::string target_; // the file renamed over (links resolved)
  std::string temp_;   // empty unless a temporary is in use
  int fd_ = -1;
  int slot_ = -1;      // registration for removal on a signal
  std::unique_ptr<FileSink> sink_;
};

// On SIGINT and SIGTERM: remove every temporary file still open, restore the line the
// progress display is drawing on, and exit with 128 + the signal number.
void install_signal_cleanup();
// Whether the handler should end the terminal line first.
void set_progress_line(bool active) noexcept;

}  // namespace instgen::tool
