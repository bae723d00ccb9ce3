#pragma once
// A sink into a file (or an open descriptor), through the platform layer's calls, and what
// makes an append whole or nothing: a lock that makes runs writing the same file take turns,
// a record beside the file of the size it had, and the undoing of an append on a signal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <instgen/sink.hpp>

#include "platform/os.hpp"

namespace instgen {

// How a file is shared with other runs and made durable.
struct WriteOptions {
  // A file another run is writing is waited for; otherwise the open fails at once with the
  // reason in_use.
  bool wait = true;
  // The file's data and its name are made durable before the file counts as written.
  bool sync = false;
};

inline constexpr std::string_view in_use = "in use by another run";
// Why a link in a shared folder is not followed (may_follow_link).
inline constexpr std::string_view foreign_link =
    "a link another user made in a shared folder; not followed";
// Throws IoError naming `path` when it is such a link.
void check_link(const std::string& path);
// What a check reports for a file whose append was interrupted (its record is there).
inline constexpr std::string_view unfinished_append_text = "unfinished append";

// A file written with plain system calls; write() loops until every byte is taken.
//
// Appending to a regular file, it holds the file's lock from the open to the end, and keeps
// beside the file (".NAME.append") the size it had, until the instance is complete: a run
// killed where no handler runs (SIGKILL, the OOM killer, a power cut) leaves the record, and
// the next run appending to the file cuts it back to that size first (cut_back()).
class FileSink : public Sink {
 public:
  FileSink(std::string path, OpenMode mode, WriteOptions options = {});
  // An already open descriptor (e.g. stdout), not closed by finish(); `name` is for messages.
  FileSink(int fd, std::string name);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const char* data, std::size_t n) override;
  std::optional<std::uint64_t> position() const override { return at_; }
  // Closes the file and reports a failing close (on some file systems the first sign of a
  // lost write); with `sync`, makes the file durable first.
  void finish() override;
  // The descriptor, for what a sink does not do itself (reserving room); -1 once closed.
  int fd() const { return fd_; }

  // For a file opened to append: cuts it back to the size it had when it was opened (removes
  // it when the open made it), so that an instance that could not be written whole is not
  // written at all, and closes it. Also after finish() failed. Returns 0, or the errno value
  // of the failure to cut it back.
  int undo_append() noexcept;
  // The same after `cause`, a failure of this file: the error to report, which also tells
  // when the file could not be cut back.
  IoError undo_append(const IoError& cause);

  // The size an append an earlier run left unfinished was cut back to, when there was one.
  std::optional<std::uint64_t> cut_back() const { return cut_back_; }
  // The line that says so ("FILE: ..."), empty when nothing was cut back.
  std::string cut_back_notice() const;

 private:
  void open_append(const WriteOptions& options);
  void end_append() noexcept;

  std::string path_;
  int fd_ = -1;
  bool owned_ = true;
  bool sync_ = false;
  std::optional<std::uint64_t> appended_at_;  // size when opened to append a regular file
  bool created_ = false;                       // opened to append, and made by this open
  bool recorded_ = false;                      // the record beside the file is there
  int slot_ = -1;                              // its entry among the appends a signal undoes
  std::optional<std::uint64_t> at_;            // where the next write lands, in a regular file
  std::optional<std::uint64_t> cut_back_;
};

// The record beside `path` of an append under way.
std::string append_record_name(const std::string& path);
// When the record beside the file `path` says that an append to it did not finish: the size
// the file had before it. Nothing for a record that no longer fits the file (the file was
// replaced or cut shorter since).
std::optional<std::uint64_t> unfinished_append(const std::string& path);
// Removes the record beside `path`, once what it tells no longer holds (the file replaced).
void forget_unfinished_append(const std::string& path);

// Opens the existing file `path` and takes its lock (waiting unless `wait` is false), as an
// appender does; for a run that replaces the file. The descriptor, or -1 with errno
// (EWOULDBLOCK: another run holds it; ENOENT: there is no such file).
int lock_existing(const std::string& path, bool wait);

// For a handler of a terminating signal (the programs', the command's): cuts every file being
// appended to back to what it held (removes one the append made), calling `undone` with the
// path of each, as the append was given it; only what a signal handler may use. Once it has
// begun, no append starts or ends.
void undo_interrupted_appends(void (*undone)(const char* path) noexcept = nullptr) noexcept;

}  // namespace instgen
