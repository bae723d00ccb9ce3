#pragma once
// A sink into a file (or an open descriptor), through the platform layer's calls, and what
// makes an append whole or nothing: a lock that makes runs writing the same file take turns,
// a record beside the file of the size it had, and the undoing of an append on a signal.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <instgen/sink.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/os.hpp"

namespace instgen {

// How a file is shared with other runs and made durable.
struct WriteOptions {
  // A file another run is writing is waited for; otherwise the open fails at once with the
  // reason in_use.
  bool wait = true;
  // The file's data and its name are made durable before the file counts as written.
  bool sync = false;
  // How long another run is waited for, in seconds, before the open fails with in_use;
  // negative: for as long as it holds the file.
  double wait_seconds = -1;
  // Told once, with waiting_notice(), when the file is found held and is waited for.
  std::function<void(const std::string& notice)> on_wait;
};

inline constexpr std::string_view in_use = "in use by another run";
// "waiting for another run writing FILE (pid N)…", the pid where the system tells it.
std::string waiting_notice(const std::string& path, long pid);
// Why a final name is refused: what is there is no file to write (a FIFO, which would have the
// writer wait for a reader; a device).
inline constexpr std::string_view not_regular = "not a regular file";
// Why a link in a shared folder is not followed (may_follow_link).
inline constexpr std::string_view foreign_link =
    "a link another user made in a shared folder; not followed";
// What a check reports for a file whose append was interrupted (its record is there), and
// for one a live run is appending to now (its record is there, and its lock held).
inline constexpr std::string_view unfinished_append_text = "unfinished append";
inline constexpr std::string_view live_append_text = "being appended to by a running process";

struct AppendSlot;

// A file written with plain system calls; write() loops until every byte is taken.
//
// Appending, it takes only a regular file (anything else is refused, not_regular), holds the
// file's lock from the open to the end, and keeps beside the file (".NAME.append") the size it
// had, until the instance is complete: a run killed where no handler runs (SIGKILL, the OOM
// killer, a power cut) leaves the record, and the next run appending to the file cuts it back
// to that size first (cut_back()). Where no record can be made (a folder the user may not add
// to, a name too long) nothing is appended: the open fails, saying so.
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
  std::string record_;  // the name of its record, for an append
  int fd_ = -1;
  bool owned_ = true;
  bool sync_ = false;
  std::optional<std::uint64_t> appended_at_;  // size when opened to append a regular file
  bool created_ = false;                      // opened to append, and made by this open
  bool recorded_ = false;                     // the record beside the file is there
  AppendSlot* slot_ = nullptr;                // its entry among the appends a signal undoes
  std::optional<std::uint64_t> at_;           // where the next write lands, in a regular file
  std::optional<std::uint64_t> cut_back_;
};

// The record beside `path` of an append under way.
std::string append_record_name(const std::string& path);
// What the record beside the file `path` tells. `unfinished`: an append to it did not finish,
// and `size` is the size the file had before it; `live`: a run is appending to it now (`pid`,
// where the system tells); `stale`: the record names a file no longer there (the file was
// removed or replaced since, or cut shorter), and is void.
struct AppendRecord {
  enum Kind { none, unfinished, live, stale } kind = none;
  std::uint64_t size = 0;
  long pid = 0;
};
AppendRecord append_record(const std::string& path);
// Removes the record beside `path`, once what it tells no longer holds (the file replaced).
void forget_unfinished_append(const std::string& path);

// Opens the existing file `path` and takes its lock (waiting as `options` say), as an appender
// does; for a run that replaces the file. The descriptor, or -1 with errno (EWOULDBLOCK:
// another run holds it; ENOENT: there is no such file).
int lock_existing(const std::string& path, const WriteOptions& options);

// For a handler of a terminating signal (the programs', the command's): cuts every file being
// appended to back to what it held (removes one the append made), calling `undone` with the
// path of each, as the append was given it; only what a signal handler may use. Once it has
// begun, no append starts or ends: an append whose instance was complete before it began
// counts as complete (its record gone before the handler returns), every other one is cut
// back and keeps its record until it is, so that a SIGKILL at any moment in between leaves
// each file complete or with a record to mend it by. There is no limit to how many.
void undo_interrupted_appends(void (*undone)(const char* path) noexcept = nullptr) noexcept;

}  // namespace instgen
