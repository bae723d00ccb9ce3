// The POSIX side of platform/os.hpp.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/sysmacros.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

namespace {

// The kernel's rule where fs.protected_symlinks is set, for the link `link` (its lstat) at
// `path`: in a sticky folder anyone may write to, only a link of the caller's own or of the
// folder's owner is followed. 1 yes, 0 no, -1 with errno.
int link_allowed(const std::string& path, const struct stat& link) {
  struct stat dir;
  if (::stat(dir_of(path).c_str(), &dir) != 0) return -1;
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid ? 1 : 0;
}

// `fd` with its reads and writes waiting again, as a descriptor opened without O_NONBLOCK.
int waiting_again(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
}

}  // namespace

int open_for_writing(const std::string& path, OpenMode mode, bool* foreign_link) {
  int flags = mode == OpenMode::existing ? O_WRONLY : O_WRONLY | O_CREAT;
  switch (mode) {
    case OpenMode::append:
      flags |= O_APPEND;
      break;
    case OpenMode::truncate:
      flags |= O_TRUNC;
      break;
    case OpenMode::exclusive:
      flags |= O_EXCL | O_APPEND;
      break;
    case OpenMode::existing:
      break;
  }
  const bool at_once = mode != OpenMode::truncate;
  if (at_once) flags |= O_NONBLOCK;
  const auto opened = [&](int fd) { return fd < 0 || !at_once ? fd : waiting_again(fd); };
  // The name can be swapped between any two calls by whoever may write the folder: the open
  // refuses a link, and a link is followed only once it is known to be one that may be, and
  // only if that same link is still at the name once the file is open (in a sticky folder a
  // link of one's own, or of the folder's owner, cannot be taken away by another user).
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = open_retrying(path, flags | O_NOFOLLOW);
    // FreeBSD says EMLINK where Linux and macOS say ELOOP; Linux says EACCES for another
    // user's link in a sticky folder when the open may create.
    const int err = errno;
    if (fd >= 0 || (err != ELOOP && err != EMLINK && err != EACCES)) return opened(fd);
    struct stat before, after;
    if (::lstat(path.c_str(), &before) != 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    if (!S_ISLNK(before.st_mode)) {
      if (err != EACCES) continue;
      errno = err;
      return -1;
    }
    const int allowed = link_allowed(path, before);
    if (allowed < 0) return -1;
    if (allowed == 0) {
      if (foreign_link != nullptr) *foreign_link = true;
      errno = EACCES;
      return -1;
    }
    const int linked = open_retrying(path, flags);
    if (linked < 0) return -1;
    if (::lstat(path.c_str(), &after) == 0 && S_ISLNK(after.st_mode) &&
        after.st_dev == before.st_dev && after.st_ino == before.st_ino)
      return opened(linked);
    ::close(linked);
  }
  errno = ELOOP;
  return -1;
}

int open_for_reading(const std::string& path) { return open_retrying(path, O_RDONLY); }

int open_for_reading_at_once(const std::string& path) {
  const int fd = open_retrying(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return fd;
  // Reads wait for input again, as the other opens' do; wait_for_input() is what waits for a
  // FIFO's writer (a FIFO opened this way shows no end until a writer has come and gone).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// The link's inode is made with its name: flushing the folder (the caller's) makes it durable.
int make_note(const std::string& path, const std::string& text, bool) {
  return ::symlink(text.c_str(), path.c_str());
}

std::ptrdiff_t read_note(const std::string& path, char* buf, std::size_t n) {
  const ssize_t k = ::readlink(path.c_str(), buf, n);
  if (k >= 0 || errno != EINVAL) return k;
  // Not a link: the text is the file's content.
  const int fd = open_for_reading(path);
  if (fd < 0) return -1;
  std::size_t got = 0;
  for (std::ptrdiff_t r; got < n && (r = read_some(fd, buf + got, n - got)) > 0;)
    got += static_cast<std::size_t>(r);
  ::close(fd);
  return static_cast<std::ptrdiff_t>(got);
}

bool note_trusted(const std::string& path, int fd) {
  struct stat note, file;
  if (::lstat(path.c_str(), &note) != 0 || ::fstat(fd, &file) != 0) return false;
  return note.st_uid == ::geteuid() || note.st_uid == file.st_uid;
}

bool wait_for_input(int fd, int ms) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  // An error (or a signal) is for the read to meet and report.
  return ::poll(&p, 1, ms) != 0;
}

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

const char* map_file(int fd, std::uint64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  // Shared with other readers, held until the file is closed: the programs and instgen cut a
  // file back only under their exclusive lock, so never while it is mapped here. A file they
  // are writing now is read by position instead, without waiting for them.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return nullptr;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  size = static_cast<std::uint64_t>(st.st_size);
  return static_cast<const char*>(p);
}

void unmap_file(const char* p, std::uint64_t size) {
  ::munmap(const_cast<char*>(p), static_cast<std::size_t>(size));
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
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(bytes));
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

int lock_file(int fd, bool wait) {
  // flock, not fcntl: its lock belongs to the open file, so that threads of one process
  // writing the same file exclude each other too, and closing another descriptor of the file
  // does not drop it.
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int names_file(const std::string& path, int fd) {
  struct stat at_name, open;
  if (::fstat(fd, &open) != 0) return -1;
  if (::stat(path.c_str(), &at_name) != 0) return errno == ENOENT ? 0 : -1;
  return at_name.st_dev == open.st_dev && at_name.st_ino == open.st_ino ? 1 : 0;
}

int file_identity(int fd, FileIdentity& id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.birth = 0;
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0)
    id.birth = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec;
#elif defined(__APPLE__) || defined(__FreeBSD__)
  id.birth = static_cast<std::uint64_t>(st.st_birthtimespec.tv_sec) * 1000000000u +
             static_cast<std::uint64_t>(st.st_birthtimespec.tv_nsec);
#endif
  return 0;
}

long lock_holder(int fd) {
#if defined(__linux__)
  // The kernel lists every lock in /proc/locks: "1: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE
  // ...", device numbers in hex; a waiter's line has "->" after the number.
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  const int locks = open_retrying("/proc/locks", O_RDONLY);
  if (locks < 0) return 0;
  char want[64];
  std::snprintf(want, sizeof want, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string text;
  char buf[4096];
  for (std::ptrdiff_t k; (k = read_some(locks, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(k));
  ::close(locks);
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at) + ' ';
    const std::size_t dev = line.find(want);
    if (dev == std::string::npos || line.find("->") != std::string::npos ||
        line.find("FLOCK") == std::string::npos)
      continue;
    const std::size_t pid = line.rfind(' ', dev - 1);
    if (pid == std::string::npos) continue;
    return std::strtol(line.c_str() + pid + 1, nullptr, 10);
  }
#else
  (void)fd;
#endif
  return 0;
}

int locked_by_another(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return 0;
    if (errno == EWOULDBLOCK) return 1;
    if (errno != EINTR) return -1;
  }
}

int sync_data(int fd) {
  for (;;) {
#if defined(__APPLE__)
    // fsync on macOS leaves the data in the drive's cache; F_FULLFSYNC reaches the medium.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#else
    if (::fdatasync(fd) == 0) return 0;
#endif
    if (errno != EINTR) return -1;
  }
}

int sync_directory(const std::string& dir) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory and say so; their names need no sync.
  if (r != 0 && (err == EINVAL || err == ENOTSUP)) return 0;
  errno = err;
  return r;
}

int allocated_size(const std::string& path, std::uint64_t& bytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  // st_blocks counts 512-byte units whatever the file system's block size.
  bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
  return 0;
}

int may_follow_link(const std::string& path) {
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT ? 1 : -1;
  return S_ISLNK(link.st_mode) ? link_allowed(path, link) : 1;
}

int divert_writes(int fd) noexcept {
  const int keep = ::dup(fd);
  if (keep < 0) return -1;
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    // dup2 swaps the file under `fd` in one step: a write after it goes nowhere.
    ::dup2(nowhere, fd);
    ::close(nowhere);
  }
  return keep;
}

int remove_in_handler(const char* path) noexcept { return ::unlink(path); }

void write_in_handler(int fd, const char* text, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t k = ::write(fd, text, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    text += k;
    n -= static_cast<std::size_t>(k);
  }
}

void open_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one the open takes: this one.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) ::close(null);
  }
}

void pause_in_handler(int milliseconds) noexcept {
  struct timespec t = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void end_by_signal(int sig) noexcept {
  // Its default action, unblocked in this thread, so that the parent sees this signal.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

namespace {

// The catchable signals whose default action ends the process, as the command's cleanup
// handles them; SIGXFSZ is ignored instead (ignore_file_size_signal).
constexpr int terminating_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                       SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU};

std::atomic<void (*)() noexcept> signal_undo{nullptr};
std::atomic<bool> signal_claimed{false};

extern "C" void on_terminating_signal(int sig) {
  // One thread undoes; a signal arriving in another meanwhile lets that one go on.
  if (signal_claimed.exchange(true)) return;
  if (auto undo = signal_undo.load()) undo();
  end_by_signal(sig);
}

}  // namespace

void on_terminating_signals(void (*undo)() noexcept) {
  signal_undo.store(undo);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_terminating_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : terminating_signals) sigaddset(&sa.sa_mask, sig);
  for (int sig : terminating_signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

TerminatingSignalsHeld::TerminatingSignalsHeld() noexcept {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for a signal mask");
  sigset_t s;
  sigemptyset(&s);
  for (int sig : terminating_signals) sigaddset(&s, sig);
  pthread_sigmask(SIG_BLOCK, &s, reinterpret_cast<sigset_t*>(saved_));
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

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
