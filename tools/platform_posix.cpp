// The POSIX side of tools/platform.hpp.
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "generator/os.hpp"
#include "generator/sink.hpp"
#include "tools/platform.hpp"
#include "tools/temporaries.hpp"

namespace instgen::tool {

namespace {

// Blocks SIGINT and SIGTERM in this thread for its lifetime: a thread creates a temporary
// with them held, so that the handler never waits for a creation in its own thread.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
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
  if (temporaries::table().progress_line.load()) {
    const ssize_t r = ::write(2, "\n", 1);
    (void)r;
  }
  ::_exit(128 + sig);
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Past the file size limit a write then fails with EFBIG, which is reported and cleaned up
  // like any other failure, instead of the signal killing the process with the temporary left.
  std::signal(SIGXFSZ, SIG_IGN);
}

void set_progress_line(bool active) noexcept { temporaries::table().progress_line.store(active); }

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

FileKind file_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileKind::missing;
    throw IoError(path, errno);
  }
  if (S_ISDIR(st.st_mode)) return FileKind::directory;
  return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

Replacement::Replacement(const std::string& path) : path_(path), target_(path) {
  struct stat st;
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists) {
    // A file the user may not write is not replaced behind their back.
    if (::access(path_.c_str(), W_OK) != 0) throw IoError(path_, errno);
    struct stat lst;
    if (::lstat(path_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      // Replace the file the link names and keep the link.
      char real[PATH_MAX];
      if (::realpath(path_.c_str(), real) == nullptr) throw IoError(path_, errno);
      target_ = real;
    }
  } else if (errno != ENOENT) {
    throw IoError(path_, errno);
  } else {
    // A link to a file not made yet: create that file, as opening the name would, and keep
    // the link.
    char link[PATH_MAX];
    for (int depth = 0; depth < 40; ++depth) {
      struct stat lst;
      if (::lstat(target_.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
      const ssize_t n = ::readlink(target_.c_str(), link, sizeof link - 1);
      if (n < 0) throw IoError(path_, errno);
      const std::string to(link, static_cast<std::size_t>(n));
      target_ = to.front() == '/' ? to : dir_of(target_) + "/" + to;
    }
  }

  const std::string dir = dir_of(target_);
  const std::string base(base_of(target_));
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    std::string temp = dir + "/." + base + ".tmp" + std::to_string(::getpid()) + "." +
                       std::to_string(counter.fetch_add(1));
    // Entered before it exists, so that no moment is left where a signal would orphan it.
    int fd, slot, err;
    {
      const SignalsHeld held;
      slot = temporaries::arm(temp);
      if (slot == temporaries::cleanup_running) {
        // The handler is removing the temporaries and ends the process.
        for (;;) ::pause();
      }
      fd = open_for_writing(temp, OpenMode::exclusive);
      err = errno;
      if (fd >= 0) temporaries::created(slot);
      else temporaries::disarm(slot);
    }
    if (fd >= 0) {
      temp_ = std::move(temp);
      fd_ = fd;
      slot_ = slot;
      break;
    }
    if (err != EEXIST || attempt > 100) throw IoError(path_, err);
  }
  // The new file takes the place of the old one with its permissions, as writing it in place
  // would keep them.
  if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
}

Replacement::Replacement(Replacement&& o) noexcept
    : path_(std::move(o.path_)), target_(std::move(o.target_)), temp_(std::move(o.temp_)),
      fd_(o.fd_), slot_(o.slot_) {
  o.temp_.clear();
  o.fd_ = -1;
  o.slot_ = -1;
}

Replacement::~Replacement() { discard(); }

void Replacement::discard() noexcept {
  if (fd_ >= 0) close_file(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  temporaries::disarm(slot_);
  slot_ = -1;
}

void Replacement::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (close_file(fd) != 0) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
  // rename() replaces the target in one step.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
  temp_.clear();
  temporaries::disarm(slot_);
  slot_ = -1;
}

}  // namespace instgen::tool
