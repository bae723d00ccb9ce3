#pragma once
// The few operating-system services the core, the library and the command share: opening,
// reading, writing and closing files, the number of cores, and taking paths apart. One POSIX side
// (os_posix.cpp) and one Windows side (os_windows.cpp); no other part of the core calls the system.
//
// Files are always binary: the text is written with its own CR LF, which a Windows runtime's
// text mode would turn into CR CR LF (and, reading, would strip CRs and stop at ^Z).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace instgen {

enum class OpenMode {
  append,     // "a+": create if missing, write after any existing content
  truncate,   // create or empty an existing file
  exclusive,  // create, written at its end like append; fail if the name exists
  existing,   // an existing file, left as it is; fail if the name does not exist
};

// Opens `path` for writing, binary, never inherited by a child process, retried when a
// signal interrupts it. Returns the descriptor, or -1 with errno set.
//
// A link at `path` is followed only where may_follow_link() allows it, and that is decided in
// the same step as the open: the file opened is the one the link checked named, however the
// name is swapped meanwhile; one refused sets `*foreign_link` (errno EACCES). Except to
// truncate, the open never waits (a FIFO without a reader fails at once, ENXIO).
int open_for_writing(const std::string& path, OpenMode mode, bool* foreign_link = nullptr);
// The same for reading.
int open_for_reading(const std::string& path);
// For reading, without waiting in the open for a writer when `path` is a FIFO: the
// descriptor reads as open_for_reading()'s does once wait_for_input() has said there is
// something to read (a FIFO's writer came).
int open_for_reading_at_once(const std::string& path);
// Waits up to `ms` milliseconds for input on `fd`, or for its end: false when the time ran
// out first. Always true at once for a regular file, and where the system has no such wait.
bool wait_for_input(int fd, int ms);

// One write or read of at most n bytes, retried when a signal interrupts it: the number of
// bytes taken (0 only for n == 0, or at the end of the file when reading), or -1 with errno.
std::ptrdiff_t write_some(int fd, const char* data, std::size_t n);
std::ptrdiff_t read_some(int fd, char* buf, std::size_t n);
// A read at `offset` that leaves the file position alone and may run on several threads at
// once; -1 with errno ESPIPE where the file has no positions, ENOSYS where the system has no
// such read.
std::ptrdiff_t read_some_at(int fd, char* buf, std::size_t n, std::uint64_t offset);

// Bytes from the position of `fd` to the end of the file when it is a regular file; 0 for
// anything else (a pipe, a terminal) or when the system cannot tell.
std::uint64_t bytes_left(int fd);

// The whole of the regular file open as `fd`, mapped read-only into memory: its pages are the
// system's cache of the file, read in place rather than copied out. Its size in `size`;
// nullptr where there is no mapping to be had (not a regular file, an empty one, no address
// space left, a file another process holds locked for writing, or a system without it here).
// The file is locked for reading (shared) until it is closed, so that the programs and
// instgen, which cut a file back only under their lock, wait for it; a file cut shorter by
// anything else while mapped faults (SIGBUS) where its lost part is read. Released with
// unmap_file.
const char* map_file(int fd, std::uint64_t& size);
void unmap_file(const char* p, std::uint64_t size);

// Asks for [p, p + n) of a fresh allocation to be backed by large pages where the system
// has them: a store of hundreds of MB then faults in, and is freed, in a fraction of the time.
void prefer_large_pages(void* p, std::size_t n);

// Asks for a pipe that `fd` writes into to hold a MiB rather than the usual 64 KiB: a reader
// then wakes once per MiB, not per 64 KiB, which on some machines is most of what a pipe
// costs. Does nothing where `fd` is no pipe, or the system keeps its size.
void prefer_large_pipe(int fd);

// Asks the file system to set aside the blocks of [offset, offset + bytes) of the file `fd`
// is open for writing, leaving its size as it is, so that the writes which then fill that
// range find their blocks ready instead of having each one booked as it arrives (on ext4 most
// of what the kernel spends on a large file). A hint: where the system, the file system or
// the file (a pipe, a device) has no such reservation, or it fails, nothing changes, and the
// writes that follow report any lack of space themselves. Cutting the file back to an
// earlier size, or removing it, gives back whatever was reserved past its end.
void reserve_space(int fd, std::uint64_t offset, std::uint64_t bytes);

// Closes `fd`: 0, or -1 with errno when the close reports lost data. The descriptor is gone
// either way.
int close_file(int fd);

// The size of the open file `fd` in `size`, left empty when it is not a regular file (a
// device, a FIFO: nothing there can be cut back). 0, or -1 with errno set.
int file_size(int fd, std::optional<std::uint64_t>& size);
// Cuts the file open as `fd` (for writing) back to its first `size` bytes: 0, or -1 with errno.
int truncate_file(int fd, std::uint64_t size);
// Removes the file `path`: 0, or -1 with errno set.
int remove_file(const std::string& path);
// A short text under the new name `path`, made in one step and kept where the file system
// keeps its own records: the target of a symbolic link on POSIX, which for a few dozen bytes
// takes no data block of its own (ext4, XFS and tmpfs keep it in the inode), so making it
// costs no more than a name. Where there are no such links (Windows), a file holding the text,
// its data flushed when `sync`. 0, or -1 with errno (EEXIST: the name is taken).
int make_note(const std::string& path, const std::string& text, bool sync);
// Up to n bytes of the text of the note `path`, or of a file of that name (how such texts were
// kept before): the bytes read, or -1 with errno.
std::ptrdiff_t read_note(const std::string& path, char* buf, std::size_t n);
// Whether the note `path` was left by this process's user or by the owner of the file open as
// `fd`: in a folder others can write to, a note another user made is not acted on.
bool note_trusted(const std::string& path, int fd);
// A write past the file size limit then fails with its error (EFBIG) instead of the limit's
// signal ending the process, so that it is reported and undone like any other failure.
void ignore_file_size_signal();
// Takes an exclusive lock on the whole file open as `fd`, held until its last descriptor is
// closed, so that two runs writing the same file take turns. Waits while another holds it
// unless `wait` is false: then -1 with errno EWOULDBLOCK. 0, or -1 with errno.
int lock_file(int fd, bool wait);
// Whether the name `path` still stands for the file open as `fd`: a lock taken on a file
// that was then removed or replaced under that name guards nothing. 1 yes, 0 no, -1 errno.
int names_file(const std::string& path, int fd);
// What tells the file open as `fd` from every other file, also from one made later under a
// number a removed file had: its device and inode, and its birth time where the file system
// keeps one (0 where it does not).
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, birth = 0;
};
int file_identity(int fd, FileIdentity& id);
// The process holding the lock (lock_file) on the file open as `fd`, where the system tells;
// 0 when it cannot tell or no one holds it.
long lock_holder(int fd);
// Whether another process holds the lock (lock_file) on the file open as `fd` for reading:
// 1 yes, 0 no (and none can be taken while this descriptor is open), -1 with errno.
int locked_by_another(int fd);
// Makes the data of `fd` durable (the system's own cache written to the disk): 0, or -1 with
// errno.
int sync_data(int fd);
// Makes the names in directory `dir` durable (that a file was made, removed or renamed
// there); 0, or -1 with errno. Does nothing where the system journals names by itself.
int sync_directory(const std::string& dir);
// For a signal handler undoing an append while other threads may still write: makes further
// writes through `fd` go nowhere and returns another descriptor of the file it was open on,
// or -1. Uses only what a signal handler may.
int divert_writes(int fd) noexcept;
// Removes `path` and waits, from a signal handler: only what a handler may use.
int remove_in_handler(const char* path) noexcept;
void pause_in_handler(int milliseconds) noexcept;
// Writes the n bytes at `text` to `fd` from a signal handler (only what a handler may use);
// what cannot be written is dropped.
void write_in_handler(int fd, const char* text, std::size_t n) noexcept;
// Opens what of descriptors 0, 1 and 2 the process was started without (`2>&-`) on the null
// device, before any file is opened: otherwise the first file opened would get that number,
// and a message meant for standard error would be written into it.
void open_standard_descriptors() noexcept;
// The bytes the file `path` (links followed) takes on its disk: its allocated blocks, which
// for a sparse file are fewer than its size says. 0, or -1 with errno.
int allocated_size(const std::string& path, std::uint64_t& bytes);
// Whether a link at `path` may be followed by a run that writes there, by the rule the
// Linux kernel applies where fs.protected_symlinks is set: in a sticky folder anyone may
// write to, only a link of the caller's own or of the folder's owner. 1 yes (also for what is
// no link), 0 no, -1 with errno.
int may_follow_link(const std::string& path);
// Calls `undo` on each signal that ends the process by default (those of a terminal, a
// timer, a resource limit), then ends the process by that signal; on Windows on Ctrl-C,
// Ctrl-Break and closing the console. `undo` must use only what a signal handler may. A
// signal ignored at the start stays ignored.
void on_terminating_signals(void (*undo)() noexcept);
// From a handler of the signal `sig`: ends the process by that signal (exit status 128 + its
// number for the parent), whatever this process's handler for it; on Windows, where no
// signal ends a process, with that exit status.
[[noreturn]] void end_by_signal(int sig) noexcept;
// Holds those signals off the calling thread while it lives (on Windows, where a console
// event runs on a thread of its own, it does nothing): a thread that makes something the
// handler must then wait for makes it with them held, so the handler never waits for its own
// thread.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld() noexcept;
  ~TerminatingSignalsHeld();
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

 private:
  alignas(16) unsigned char saved_[256];  // the thread's signal mask before (a sigset_t where there
                                          // is one)
};
// Puts an inherited descriptor (standard input or output) into binary mode.
void set_binary_mode(int fd);

// The cores this process may run on (an affinity mask, taskset, cgroups), not all the
// machine has; 0 if unknown.
unsigned usable_cores();

// The size of a page of memory, in bytes: 4096 where the system cannot tell.
std::size_t page_size();

// The directory part of a path ("." when it has none) and its last component.
std::string dir_of(const std::string& path);
std::string_view base_of(std::string_view path);
// `name` inside `dir`; "." adds nothing, so that messages show the name as the user gave it.
std::string join_path(const std::string& dir, const std::string& name);
// Whether c ends a directory name in a path: '/' everywhere, '\' too on Windows.
bool is_path_separator(char c);

}  // namespace instgen
