// The POSIX side of platform/command.hpp.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/command.hpp"
#include "platform/os.hpp"
#include "platform/sink.hpp"
#include "platform/temporaries.hpp"

namespace instgen::tool {

namespace {

// The catchable signals whose default action ends the process. Each removes the temporaries
// and then ends the process by the same signal, so that the exit status still tells which.
// SIGXFSZ is not among them: it is ignored, so that a write past the file size limit fails
// with EFBIG and is reported like any other failure.
constexpr int cleanup_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                   SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU};

sigset_t cleanup_set() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : cleanup_signals) sigaddset(&s, sig);
  return s;
}

// Blocks the cleanup signals in this thread for its lifetime: a thread names a temporary with
// them held, so that the handler never waits for a naming in its own thread.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t s = cleanup_set();
    pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

extern "C" void on_signal(int sig) {
  // One thread cleans up; a signal arriving in another meanwhile lets that one go on.
  if (!temporaries::begin_cleanup()) return;
  temporaries::remove_all([](const char* path) { ::unlink(path); });
  undo_interrupted_appends();
  if (temporaries::table().progress_line.load()) {
    const ssize_t r = ::write(2, "\n", 1);
    (void)r;
  }
  end_by_signal(sig);
}

// Gives the unnamed file `fd` the name `path` (which must not exist).
int link_unnamed(int fd, const std::string& path) {
#if defined(__linux__)
  // AT_EMPTY_PATH needs a privilege; /proc/self/fd does the same for anyone.
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
#else
  (void)fd;
  (void)path;
  errno = ENOTSUP;
  return -1;
#endif
}

// An unnamed file in `dir` (Linux O_TMPFILE), which nothing can strand: a run killed by any
// signal, even SIGKILL, or a power cut leaves nothing behind. -1 with errno when the system or
// the file system has none (errno ENOTSUP then) or the directory refuses it.
int open_unnamed(const std::string& dir) {
#if defined(O_TMPFILE) && defined(__linux__)
  int fd;
  do {
    fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Kernels and file systems without it say so in these ways.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = ENOTSUP;
    return -1;
  }
  // Naming it later goes through /proc; without /proc the file could not be named.
  if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    ::close(fd);
    errno = ENOTSUP;
    return -1;
  }
  return fd;
#else
  (void)dir;
  errno = ENOTSUP;
  return -1;
#endif
}

[[noreturn]] void wait_for_the_end() {
  // The handler is removing the temporaries and ends the process.
  for (;;) ::pause();
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sa.sa_mask = cleanup_set();
  for (int sig : cleanup_signals) {
    // A signal ignored when the run starts (nohup, a background job) stays ignored.
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  // Past the file size limit a write then fails with EFBIG, which is reported and cleaned up
  // like any other failure, instead of the signal killing the process with the temporary left.
  ignore_file_size_signal();
}

void set_progress_line(bool active) noexcept { temporaries::table().progress_line.store(active); }

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool same_terminal(int a, int b) {
  struct stat sa, sb;
  return is_terminal(a) && is_terminal(b) && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

int refuses_new_files(const std::string& dir) {
  // The effective user's rights, as an open would check them; a read-only mount refuses even
  // root.
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

FileKind file_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::missing;
    throw IoError(path, errno);
  }
  if (S_ISDIR(st.st_mode)) return FileKind::directory;
  return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

Replacement::Replacement(const std::string& path, WriteOptions options)
    : path_(path), target_(path), options_(std::move(options)) {
  // What is at the name is looked at once, without following it: whoever may write the
  // folder can swap the name between two looks. Only a link is followed, and only one that
  // may be (another user's link in a shared folder would have this run replace a file of the
  // link's choosing); in a sticky folder no other user can take that link away.
  struct stat st {
  }, lst{};
  bool exists = ::lstat(path_.c_str(), &lst) == 0;
  if (!exists && errno != ENOENT) throw IoError(path_, errno);
  st = lst;
  if (exists && S_ISLNK(lst.st_mode)) {
    const int allowed = may_follow_link(path_);
    if (allowed < 0) throw IoError(path_, errno);
    if (allowed == 0) throw IoError(path_, std::string(foreign_link));
    exists = ::stat(path_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw IoError(path_, errno);
    struct stat again;
    if (::lstat(path_.c_str(), &again) != 0 || again.st_dev != lst.st_dev ||
        again.st_ino != lst.st_ino)
      throw IoError(path_, EAGAIN);
  }
  if (exists) {
    if (S_ISDIR(st.st_mode)) throw IoError(path_, EISDIR);
    // A device or a FIFO is no instance file (and a FIFO's open would wait for a reader).
    if (!S_ISREG(st.st_mode)) throw IoError(path_, std::string(not_regular));
    // A file the user may not write is not replaced behind their back.
    if (::access(path_.c_str(), W_OK) != 0) throw IoError(path_, errno);
    if (S_ISLNK(lst.st_mode)) {
      // Replace the file the link names and keep the link.
      char real[PATH_MAX];
      if (::realpath(path_.c_str(), real) == nullptr) throw IoError(path_, errno);
      target_ = real;
    }
  } else if (S_ISLNK(lst.st_mode)) {
    // A link to a file not made yet: create that file, as opening the name would, and keep
    // the link.
    char link[PATH_MAX];
    for (int depth = 0; depth < 40; ++depth) {
      struct stat l;
      if (::lstat(target_.c_str(), &l) != 0 || !S_ISLNK(l.st_mode)) break;
      const ssize_t n = ::readlink(target_.c_str(), link, sizeof link - 1);
      if (n < 0) throw IoError(path_, errno);
      const std::string to(link, static_cast<std::size_t>(n));
      target_ = to.front() == '/' ? to : dir_of(target_) + "/" + to;
    }
  }

  if (exists && S_ISREG(st.st_mode)) lock_target();

  const std::string dir = dir_of(target_);
  fd_ = open_unnamed(dir);
  int err = errno;
  for (int attempt = 0; fd_ < 0 && err == ENOTSUP; ++attempt) {
    // A named temporary, entered before it exists so that no moment is left where a signal
    // would orphan it.
    std::string temp = temporaries::temporary_name(target_);
    int fd, slot;
    {
      const SignalsHeld held;
      slot = temporaries::arm(temp);
      if (slot == temporaries::cleanup_running) wait_for_the_end();
      fd = open_for_writing(temp, OpenMode::exclusive);
      err = errno;
      if (fd >= 0)
        temporaries::created(slot);
      else
        temporaries::disarm(slot);
    }
    if (fd >= 0) {
      temp_ = std::move(temp);
      fd_ = fd;
      slot_ = slot;
    } else if (err == EEXIST && attempt < 100) {
      err = ENOTSUP;
    }
  }
  if (fd_ < 0 && err != EACCES && err != EPERM && err != EROFS) throw IoError(path_, err);
  if (fd_ < 0) {
    // The file may well be writable where its directory is not; say which refused.
    throw IoError(path_, "cannot make a temporary file in '" + dir + "': " + std::strerror(err));
  }
  // The new file takes the place of the old one with its permissions, as writing it in place
  // would keep them.
  if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
}

void Replacement::commit(bool sync) {
  if (temp_.empty()) return commit_unnamed(sync);
  lock_target();
  close_temporary(sync);
  // rename() replaces the target in one step.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
  temp_.clear();
  temporaries::disarm(slot_);
  slot_ = -1;
  replaced(sync);
}

void Replacement::commit_unnamed(bool sync) {
  auto failed = [&](int err) {
    discard();
    throw IoError(path_, err);
  };
  if (sync && sync_data(fd_) != 0) failed(errno);
  // A target that does not exist yet gets the file's name at once.
  if (lock_ < 0 && link_unnamed(fd_, target_) == 0) {
    const int fd = fd_;
    fd_ = -1;
    if (close_file(fd) != 0) {
      const int err = errno;
      ::unlink(target_.c_str());
      failed(err);
    }
    replaced(sync);
    return;
  }
  if (lock_ < 0 && errno != EEXIST) failed(errno);
  // A file is there now (made meanwhile by another run): it is replaced as one that was
  // there from the start, under its lock.
  lock_target();
  // Otherwise a name of its own first, then over the target in one step. That name exists
  // only for the moment between the two calls, and is entered for the signal handler.
  for (int attempt = 0;; ++attempt) {
    std::string temp = temporaries::temporary_name(target_);
    int r, err, slot;
    {
      const SignalsHeld held;
      slot = temporaries::arm(temp);
      if (slot == temporaries::cleanup_running) wait_for_the_end();
      r = link_unnamed(fd_, temp);
      err = errno;
      if (r == 0)
        temporaries::created(slot);
      else
        temporaries::disarm(slot);
    }
    if (r == 0) {
      temp_ = std::move(temp);
      slot_ = slot;
      break;
    }
    if (err != EEXIST || attempt > 100) failed(err);
  }
  commit(sync);
}

}  // namespace instgen::tool
