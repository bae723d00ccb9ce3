// A fault-injecting shim, loaded with LD_PRELOAD by the fault tests. Each variable is optional.
//
// For files whose path contains $FAIL_PATH it lets $FAIL_AFTER bytes through write(), then fails
// every further write with errno $FAIL_ERRNO (default EIO). Root ignores permissions, so a
// failing write cannot be had from chmod alone. With $FAIL_NO_TMPFILE set, unnamed files
// (O_TMPFILE) are refused as by a file system without them, so that temporaries are named (and
// matched).
//
// For files whose path contains $STOP_PATH, the write that takes the bytes written to them past
// $STOP_AFTER (default 0: the first) is made, and then the process stops itself (SIGSTOP, which
// stops every thread), once: a test that signals it then knows what it interrupts, however fast
// the run would otherwise be. Before stopping it writes "stopped PID" and a line end to
// $STOP_FIFO, if set, so the test need not poll for the moment.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FD 4096
enum { FAILING = 1, STOPPING = 2 };
static atomic_char watched[MAX_FD];
static atomic_llong failing_written, stopping_written;
static atomic_int stopped;

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_open)(const char*, int, ...);

static int matches(const char* var, const char* path) {
  const char* want = getenv(var);
  return want && *want && path && strstr(path, want);
}

// Notes what is done to writes to fd, just opened as path; returns fd.
static int track(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_FD) return fd;
  const char what = (char)((matches("FAIL_PATH", path) ? FAILING : 0) |
                           (matches("STOP_PATH", path) ? STOPPING : 0));
  atomic_store(&watched[fd], what);
  return fd;
}

static long long env_number(const char* var) {
  const char* v = getenv(var);
  return v ? atoll(v) : 0;
}

// The mode is read only when the flags say it was passed. Unnamed files are refused on demand.
#define OPEN_WRAPPER(name, PARAMS, ARGS)                                 \
  int name PARAMS {                                                      \
    static int (*real)();                                                \
    if (!real) real = (int (*)())dlsym(RTLD_NEXT, #name);                \
    mode_t mode = 0;                                                     \
    if (flags & (O_CREAT | O_TMPFILE)) {                                 \
      va_list ap;                                                        \
      va_start(ap, flags);                                               \
      mode = va_arg(ap, mode_t);                                         \
      va_end(ap);                                                        \
    }                                                                    \
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("FAIL_NO_TMPFILE")) { \
      errno = EOPNOTSUPP;                                                \
      return -1;                                                         \
    }                                                                    \
    return track(real ARGS, path);                                       \
  }

OPEN_WRAPPER(open, (const char* path, int flags, ...), (path, flags, mode))
OPEN_WRAPPER(open64, (const char* path, int flags, ...), (path, flags, mode))
OPEN_WRAPPER(openat, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
OPEN_WRAPPER(openat64, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))

static ssize_t failing_write(int fd, const void* buf, size_t n) {
  const long long limit = env_number("FAIL_AFTER");
  const long long before = atomic_fetch_add(&failing_written, (long long)n);
  if (before + (long long)n <= limit) return real_write(fd, buf, n);
  // Let the bytes up to the limit through, as a filling disk would.
  if (before < limit) return real_write(fd, buf, (size_t)(limit - before));
  const char* e = getenv("FAIL_ERRNO");
  errno = e ? atoi(e) : EIO;
  return -1;
}

static void stop_here(void) {
  const char* fifo = getenv("STOP_FIFO");
  if (fifo && *fifo) {
    if (!real_open) real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = real_open(fifo, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      char line[32];
      const int k = snprintf(line, sizeof line, "stopped %d\n", (int)getpid());
      if (real_write(fd, line, (size_t)k) != k) abort();
      close(fd);
    }
  }
  raise(SIGSTOP);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char what = fd >= 0 && fd < MAX_FD ? atomic_load(&watched[fd]) : 0;
  const ssize_t r = what & FAILING ? failing_write(fd, buf, n) : real_write(fd, buf, n);
  if ((what & STOPPING) && r > 0) {
    const long long before = atomic_fetch_add(&stopping_written, (long long)r);
    // After the write, so that the file is part-written when the test signals.
    if (before + r > env_number("STOP_AFTER") && !atomic_exchange(&stopped, 1)) stop_here();
  }
  return r;
}
