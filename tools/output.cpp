#include "tools/output.hpp"

#include <fcntl.h>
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

namespace instgen::tool {

namespace {

// Temporary names the signal handler removes. A fixed table of plain characters, since the
// handler may use nothing that allocates or locks.
//
// The other threads go on creating files while the handler runs, so a name is entered before
// its file is created, and the handler waits for a creation under way instead of unlinking the
// name before the file exists. A thread creates with SIGINT and SIGTERM blocked, so the handler
// never waits for its own thread. A thread that finds the handler at work creates nothing more.
enum SlotState : int { free_slot, filling, creating, armed };
struct Slot {
  std::atomic<int> state{free_slot};
  char path[PATH_MAX];
};
constexpr int max_slots = 1024;
Slot slots[max_slots];
std::atomic<bool> progress_line{false};
std::atomic<bool> exiting{false};

// Blocks SIGINT and SIGTERM in this thread for its lifetime.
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

// Enters `path` as being created; call with the signals held, and then created() or disarm().
int arm(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < max_slots; ++i) {
    int expected = free_slot;
    if (slots[i].state.compare_exchange_strong(expected, filling)) {
      if (exiting.load()) {
        // The handler is removing the temporaries and ends the process.
        slots[i].state.store(free_slot);
        for (;;) ::pause();
      }
      std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
      slots[i].state.store(creating);
      return i;
    }
  }
  return -1;
}

void created(int slot) {
  if (slot >= 0) slots[slot].state.store(armed);
}

void disarm(int slot) {
  if (slot >= 0) slots[slot].state.store(free_slot);
}

extern "C" void on_signal(int sig) {
  // One thread cleans up; a signal arriving in another meanwhile lets that one go on.
  if (exiting.exchange(true)) return;
  for (auto& s : slots) {
    int state;
    while ((state = s.state.load()) == filling || state == creating) {
    }
    if (state == armed) ::unlink(s.path);
  }
  if (progress_line.load()) {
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

void set_progress_line(bool active) noexcept { progress_line.store(active); }

Output::Output(std::string path, Mode mode) : path_(std::move(path)), target_(path_) {
  if (mode == Mode::append) {
    sink_ = std::make_unique<FileSink>(path_, OpenMode::append);
    return;
  }
  struct stat st;
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) throw IoError(path_, EISDIR);
    // A device, a FIFO or a link to one cannot be replaced; it is written in place.
    if (!S_ISREG(st.st_mode)) {
      sink_ = std::make_unique<FileSink>(path_, OpenMode::truncate);
      return;
    }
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
      slot = arm(temp);
      fd = open_retrying(temp, O_WRONLY | O_CREAT | O_EXCL);
      err = errno;
      if (fd >= 0) created(slot);
      else disarm(slot);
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
  sink_ = std::make_unique<FileSink>(fd_, path_);
}

Output Output::standard_output() {
  Output o;
  o.path_ = o.target_ = "<stdout>";
  o.sink_ = std::make_unique<FileSink>(1, "<stdout>");
  return o;
}

Output::Output(Output&& o) noexcept
    : path_(std::move(o.path_)), target_(std::move(o.target_)), temp_(std::move(o.temp_)),
      fd_(o.fd_), slot_(o.slot_), sink_(std::move(o.sink_)) {
  o.temp_.clear();
  o.fd_ = -1;
  o.slot_ = -1;
}

Output::~Output() { discard(); }

void Output::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  disarm(slot_);
  slot_ = -1;
}

void Output::commit() {
  sink_->finish();
  if (temp_.empty()) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    throw IoError(path_, err);
  }
  temp_.clear();
  disarm(slot_);
  slot_ = -1;
}

}  // namespace instgen::tool
