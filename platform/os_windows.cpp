// The Windows side of platform/os.hpp, on the C runtime's descriptors.
#include "platform/windows.hpp"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>

#include "platform/os.hpp"

namespace instgen {

namespace {

// _write and _read take an unsigned int count; larger blocks go in several calls.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

// _O_BINARY: no CR LF translation and no ^Z as end of file. _O_NOINHERIT: the handle is not
// passed on to child processes.
int open_with(const std::string& path, int flags) {
  int fd = -1;
  const errno_t err = ::_sopen_s(&fd, path.c_str(), flags | _O_BINARY | _O_NOINHERIT,
                                 _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (err != 0) {
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

int open_for_writing(const std::string& path, OpenMode mode) {
  int flags = _O_WRONLY | _O_CREAT;
  switch (mode) {
    case OpenMode::append: flags |= _O_APPEND; break;
    case OpenMode::truncate: flags |= _O_TRUNC; break;
    case OpenMode::exclusive: flags |= _O_EXCL; break;
  }
  return open_with(path, flags);
}

int open_for_reading(const std::string& path) { return open_with(path, _O_RDONLY); }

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
