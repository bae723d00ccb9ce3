// The POSIX side of platform/os.hpp.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/os.hpp"

namespace instgen {

namespace {

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int open_for_writing(const std::string& path, OpenMode mode) {
  int flags = O_WRONLY | O_CREAT;
  switch (mode) {
    case OpenMode::append: flags |= O_APPEND; break;
    case OpenMode::truncate: flags |= O_TRUNC; break;
    case OpenMode::exclusive: flags |= O_EXCL; break;
  }
  return open_retrying(path, flags);
}

int open_for_reading(const std::string& path) { return open_retrying(path, O_RDONLY); }

std::ptrdiff_t write_some(int fd, const char* data, std::size_t n) {
  for (;;) {
    const ssize_t k = ::write(fd, data, n);
    if (k >= 0 || errno != EINTR) return k;
  }
}

std::ptrdiff_t read_some(int fd, char* buf, std::size_t n) {
  for (;;) {
    const ssize_t k = ::read(fd, buf, n);
    if (k >= 0 || errno != EINTR) return k;
  }
}

std::uint64_t bytes_left(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at >= 0 && at <= st.st_size ? static_cast<std::uint64_t>(st.st_size - at) : 0;
}

std::ptrdiff_t read_some_at(int fd, char* buf, std::size_t n, std::uint64_t offset) {
  for (;;) {
    const ssize_t k = ::pread(fd, buf, n, static_cast<off_t>(offset));
    if (k >= 0 || errno != EINTR) return k;
  }
}

void prefer_large_pages(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
  // madvise takes whole pages: the part of the range they cover.
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + n) / page * page;
  if (e > a) ::madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void prefer_large_pipe(int fd) {
#if defined(F_SETPIPE_SZ)
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // A MiB is what an unprivileged process may ask for by default (fs.pipe-max-size); where
  // it may not, or the pipe is larger already, the pipe stays as it is.
  constexpr int size = 1 << 20;
  if (::fcntl(fd, F_GETPIPE_SZ) < size) (void)::fcntl(fd, F_SETPIPE_SZ, size);
#else
  (void)fd;
#endif
}

void reserve_space(int fd, std::uint64_t offset, std::uint64_t bytes) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  // KEEP_SIZE: the size stays where it is, so that appends still land at the end and an
  // interrupted run leaves the file no longer than what it wrote. posix_fallocate cannot
  // keep the size, and where the file system has no fallocate glibc's fallback would write
  // every block.
  if (bytes == 0) return;
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(bytes));
#else
  (void)fd;
  (void)offset;
  (void)bytes;
#endif
}

int close_file(int fd) {
  // After close() fails the descriptor is gone all the same; EINTR must not be retried, and
  // it does not mean that data was lost.
  if (::close(fd) != 0 && errno != EINTR) return -1;
  return 0;
}

int file_size(int fd, std::optional<std::uint64_t>& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  size.reset();
  if (S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int truncate_file(int fd, std::uint64_t size) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()); }

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void set_binary_mode(int) {}

unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::thread::hardware_concurrency();
}

std::size_t page_size() {
  const long n = ::sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<std::size_t>(n) : 4096;
}

bool is_path_separator(char c) { return c == '/'; }

}  // namespace instgen
