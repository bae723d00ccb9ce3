#pragma once
// What the instgen command needs of the operating system beyond the core's file calls
// (platform/os.hpp): what a path names, replacing a file by a complete new one, removing the
// temporaries when the user interrupts the run, and whether a stream is a terminal. One POSIX
// side (command_posix.cpp) and one Windows side (command_windows.cpp); the rest of the
// command calls only this.

#include <string>

#include "platform/sink.hpp"

namespace instgen::tool {

enum class FileKind { missing, regular, directory, other };

// What `path` names, links followed. Throws IoError naming `path` for anything but a name
// that does not exist.
FileKind file_kind(const std::string& path);

// A new file that takes the place of `path` once complete. It is written beside the file it
// replaces (a link is kept: the file it names is replaced): as a file without a name where
// the system has them (Linux), which nothing can leave behind, else under a temporary name no
// one can guess, removed when the run is interrupted, fails, or the object is destroyed
// before commit().
class Replacement {
 public:
  // Creates the temporary. An existing file's permissions carry over; a file the user may not
  // write is refused, and so is a directory (EISDIR) or anything else that is not a regular
  // file (not_regular: a FIFO, a device), told by the one look at the name. An existing file is locked, as appenders lock it, until the new one has
  // taken its place: a run appending to it meanwhile waits (and then appends to the new one)
  // or, as `options` say, the replacement fails ("in use by another run"). Throws IoError
  // naming `path`, and the directory when that refuses the temporary.
  explicit Replacement(const std::string& path, WriteOptions options = {});
  Replacement(Replacement&&) noexcept;
  Replacement& operator=(Replacement&&) = delete;
  ~Replacement();

  // The temporary's descriptor, open for writing; commit() closes it.
  int fd() const { return fd_; }
  // Closes the temporary and puts it in place of the target in one step, so that the name
  // always holds either the old file or the new one; with `sync`, the new file and the name
  // are durable before it returns. Throws IoError naming `path`.
  void commit(bool sync = false);

 private:
  void discard() noexcept;
  // Where the system has unnamed files: names the file and puts it in place.
  void commit_unnamed(bool sync);
  // Takes the lock of the file now at the target, if there is one and it is not held yet.
  void lock_target();
  // Flushes the temporary when asked and closes it; on a failure discards it and throws
  // IoError naming `path`.
  void close_temporary(bool sync);
  // Once the new file holds the name: what a record beside it said of the old one is void.
  void replaced(bool sync);

  std::string path_;    // the name as given, for messages
  std::string target_;  // the file replaced (links followed)
  std::string
      temp_;  // the temporary's name; empty while it has none, or once committed or discarded
  int fd_ = -1;
  int slot_ = -1;  // its entry among the names removed on an interruption
  WriteOptions options_;
  int lock_ = -1;  // the replaced file, open and locked
};

// On a signal that ends the process (HUP, INT, QUIT, PIPE, ALRM, TERM, USR1, USR2, XCPU, unless
// ignored when the run started; on Windows Ctrl-C, Ctrl-Break and closing the console): remove
// every temporary still named, end the line the progress display is drawing on, and end by
// that signal (exit status 128 + its number; on Windows 130 or 143). SIGXFSZ is ignored, so a
// write past the file size limit fails and is reported.
void install_signal_cleanup();
// Whether an interruption should end the terminal line first.
void set_progress_line(bool active) noexcept;

// Whether descriptor `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);
// Whether descriptors `a` and `b` are the same terminal (on Windows: both the console).
bool same_terminal(int a, int b);

// Why no file can be made in the folder `dir` (the errno value: EROFS for a read-only file
// system, EACCES for a folder the user may not write to), or 0 when it takes new files, as far
// as the system tells before anything is tried (Windows: always 0; the writes report).
int refuses_new_files(const std::string& dir);

}  // namespace instgen::tool
