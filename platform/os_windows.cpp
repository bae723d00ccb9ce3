// The Windows side of platform/os.hpp, on the C runtime's descriptors.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>

#include "platform/os.hpp"
#include "platform/windows.hpp"

namespace instgen {

namespace {

// _write and _read take an unsigned int count; larger blocks go in several calls.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

// _O_BINARY: no CR LF translation and no ^Z as end of file. _O_NOINHERIT: the handle is not
// passed on to child processes.
int open_with(const std::string& path, int flags) {
  int fd = -1;
  const errno_t err = ::_sopen_s(&fd, path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                                 _S_IREAD | _S_IWRITE);
  if (err != 0) {
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

int open_for_writing(const std::string& path, OpenMode mode, bool*) {
  int flags = mode == OpenMode::existing ? _O_WRONLY : _O_WRONLY | _O_CREAT;
  switch (mode) {
    case OpenMode::append:
      flags |= _O_APPEND;
      break;
    case OpenMode::truncate:
      flags |= _O_TRUNC;
      break;
    case OpenMode::exclusive:
      flags |= _O_EXCL | _O_APPEND;
      break;
    case OpenMode::existing:
      break;
  }
  return open_with(path, flags);
}

int open_for_reading(const std::string& path) { return open_with(path, _O_RDONLY); }

// A named pipe's open does not wait for its writer here.
int open_for_reading_at_once(const std::string& path) { return open_for_reading(path); }

bool wait_for_input(int, int) { return true; }

// Symbolic links need a privilege here: the note is a file.
int make_note(const std::string& path, const std::string& text, bool sync) {
  const int fd = open_for_writing(path, OpenMode::exclusive);
  if (fd < 0) return -1;
  const bool written =
      write_some(fd, text.data(), text.size()) == static_cast<std::ptrdiff_t>(text.size()) &&
      (!sync || sync_data(fd) == 0);
  const int err = errno;
  if (close_file(fd) != 0 || !written) {
    remove_file(path);
    errno = written ? errno : err;
    return -1;
  }
  return 0;
}

// Folders here are not shared by the sticky-folder convention; a note is the user's own.
bool note_trusted(const std::string&, int) { return true; }

std::ptrdiff_t read_note(const std::string& path, char* buf, std::size_t n) {
  const int fd = open_for_reading(path);
  if (fd < 0) return -1;
  std::size_t got = 0;
  for (std::ptrdiff_t r; got < n && (r = read_some(fd, buf + got, n - got)) > 0;)
    got += static_cast<std::size_t>(r);
  close_file(fd);
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t n) {
  return ::_write(fd, data, static_cast<unsigned>(std::min(n, max_transfer)));
}

std::ptrdiff_t read_some(int fd, char* buf, std::size_t n) {
  return ::_read(fd, buf, static_cast<unsigned>(std::min(n, max_transfer)));
}

std::uint64_t bytes_left(int fd) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return 0;
  const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
  return at >= 0 && at <= st.st_size ? static_cast<std::uint64_t>(st.st_size - at) : 0;
}

// The C runtime's descriptors have one shared position.
std::ptrdiff_t read_some_at(int, char*, std::size_t, std::uint64_t) {
  errno = ENOSYS;
  return -1;
}

// Large pages need a privilege on Windows that programs do not have by default.
// Files are read with copies here: nothing has been measured to gain from a mapping.
const char* map_file(int, std::uint64_t&) { return nullptr; }
void unmap_file(const char*, std::uint64_t) {}

void prefer_large_pages(void*, std::size_t) {}

void prefer_large_pipe(int) {}

// A hint only, and nothing here has been measured to gain from one: NTFS is left to allocate
// as the writes extend the file.
void reserve_space(int, std::uint64_t, std::uint64_t) {}

int close_file(int fd) { return ::_close(fd) == 0 ? 0 : -1; }

int file_size(int fd, std::optional<std::uint64_t>& size) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return -1;
  size.reset();
  if ((st.st_mode & _S_IFMT) == _S_IFREG) size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int truncate_file(int fd, std::uint64_t size) {
  const errno_t err = ::_chsize_s(fd, static_cast<__int64>(size));
  if (err == 0) return 0;
  errno = err;
  return -1;
}

int remove_file(const std::string& path) { return ::_unlink(path.c_str()); }

// Windows has no file size limit signal.
void ignore_file_size_signal() {}

void set_binary_mode(int fd) { ::_setmode(fd, _O_BINARY); }

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// errno for the Windows errors a lock or a file query meets.
int errno_of(DWORD err) {
  switch (err) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return EWOULDBLOCK;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    default:
      return EIO;
  }
}

}  // namespace

int lock_file(int fd, bool wait) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // The whole range a file can have; a byte-range lock is what Windows has.
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (::LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at) != 0) return 0;
  errno = errno_of(::GetLastError());
  return -1;
}

int names_file(const std::string& path, int fd) {
  BY_HANDLE_FILE_INFORMATION open, at_name;
  if (::GetFileInformationByHandle(handle_of(fd), &open) == 0) {
    errno = errno_of(::GetLastError());
    return -1;
  }
  const HANDLE h =
      ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return 0;
    errno = errno_of(err);
    return -1;
  }
  const BOOL got = ::GetFileInformationByHandle(h, &at_name);
  ::CloseHandle(h);
  if (got == 0) {
    errno = EIO;
    return -1;
  }
  return open.dwVolumeSerialNumber == at_name.dwVolumeSerialNumber &&
                 open.nFileIndexHigh == at_name.nFileIndexHigh &&
                 open.nFileIndexLow == at_name.nFileIndexLow
             ? 1
             : 0;
}

int file_identity(int fd, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle_of(fd), &info) == 0) {
    errno = errno_of(::GetLastError());
    return -1;
  }
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.birth = (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
             info.ftCreationTime.dwLowDateTime;
  return 0;
}

// Windows does not say who holds a byte-range lock.
long lock_holder(int) { return 0; }

int locked_by_another(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  if (::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) == 0) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return 1;
    errno = errno_of(e);
    return -1;
  }
  return 0;
}

int sync_data(int fd) { return ::_commit(fd) == 0 ? 0 : -1; }

// NTFS journals its names itself; a directory cannot be flushed.
int sync_directory(const std::string&) { return 0; }

int allocated_size(const std::string& path, std::uint64_t& bytes) {
  // The size on disk of a sparse or compressed file; the size of any other.
  DWORD high = 0;
  const DWORD low = ::GetCompressedFileSizeA(path.c_str(), &high);
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) {
    errno = errno_of(::GetLastError());
    return -1;
  }
  bytes = (static_cast<std::uint64_t>(high) << 32) | low;
  return 0;
}

// Windows has no sticky folders; making a link takes a privilege.
int may_follow_link(const std::string&) { return 1; }

int divert_writes(int fd) noexcept {
  const int keep = ::_dup(fd);
  if (keep < 0) return -1;
  int nowhere = -1;
  if (::_sopen_s(&nowhere, "NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IWRITE) ==
      0) {
    ::_dup2(nowhere, fd);
    ::_close(nowhere);
  }
  return keep;
}

int remove_in_handler(const char* path) noexcept { return ::_unlink(path); }

void pause_in_handler(int milliseconds) noexcept { ::Sleep(static_cast<DWORD>(milliseconds)); }

// The console's handler runs on a thread of its own, where the runtime's write may be used.
void write_in_handler(int fd, const char* text, std::size_t n) noexcept {
  while (n > 0) {
    const int k = ::_write(fd, text, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 20)));
    if (k <= 0) return;
    text += k;
    n -= static_cast<std::size_t>(k);
  }
}

// The runtime keeps descriptors 0 to 2 for the standard streams, there or not: no file opened
// takes their numbers, and a write to a missing one fails.
// A process started without a standard error has none to mistake a file for.
void open_standard_descriptors() noexcept {}

namespace {

std::atomic<void (*)() noexcept> console_undo{nullptr};
std::atomic<bool> console_claimed{false};

// Runs in a thread of its own, so it may wait; the process then ends as by the signal.
BOOL WINAPI on_console_event(DWORD event) {
  const UINT code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143;
  if (console_claimed.exchange(true)) ::Sleep(INFINITE);
  if (auto undo = console_undo.load()) undo();
  ::TerminateProcess(::GetCurrentProcess(), code);
  return TRUE;
}

}  // namespace

void on_terminating_signals(void (*undo)() noexcept) {
  console_undo.store(undo);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void end_by_signal(int sig) noexcept { ::ExitProcess(static_cast<UINT>(128 + sig)); }

TerminatingSignalsHeld::TerminatingSignalsHeld() noexcept : saved_{} {}
TerminatingSignalsHeld::~TerminatingSignalsHeld() = default;

unsigned usable_cores() {
  // The processors of the process's affinity mask (at most 64, those of its group).
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) return 0;
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

std::size_t page_size() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace instgen
