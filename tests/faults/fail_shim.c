// A failure-injecting shim, loaded with LD_PRELOAD by the fault tests. For files whose path
// contains $FAIL_PATH it lets $FAIL_AFTER bytes through write(), then fails every further
// write with errno $FAIL_ERRNO (default EIO). Root ignores permissions, so a failing write
// cannot be had from chmod alone. With $FAIL_NO_TMPFILE set, unnamed files (O_TMPFILE) are
// refused as by a file system without them, so that temporaries are named (and matched).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FD 4096
static atomic_char watched[MAX_FD];
static atomic_llong written;

static int matches(const char* path) {
  const char* want = getenv("FAIL_PATH");
  return want && *want && path && strstr(path, want);
}

static void track(int fd, const char* path) {
  if (fd >= 0 && fd < MAX_FD) atomic_store(&watched[fd], (char)matches(path));
}

#define OPEN_WRAPPER(name, ...)                                        \
  int name(__VA_ARGS__, int flags, ...) {                              \
    static int (*real)();                                              \
    if (!real) real = (int (*)())dlsym(RTLD_NEXT, #name);              \
    mode_t mode = 0;                                                   \
    if (flags & (O_CREAT | O_TMPFILE)) {                               \
      va_list ap;                                                      \
      va_start(ap, flags);                                             \
      mode = va_arg(ap, mode_t);                                       \
      va_end(ap);                                                      \
    }                                                                  \
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("FAIL_NO_TMPFILE")) { \
      errno = EOPNOTSUPP;                                              \
      return -1;                                                       \
    }

OPEN_WRAPPER(open, const char* path)
  int fd = real(path, flags, mode);
  track(fd, path);
  return fd;
}
OPEN_WRAPPER(open64, const char* path)
  int fd = real(path, flags, mode);
  track(fd, path);
  return fd;
}
OPEN_WRAPPER(openat, int dir, const char* path)
  int fd = real(dir, path, flags, mode);
  track(fd, path);
  return fd;
}
OPEN_WRAPPER(openat64, int dir, const char* path)
  int fd = real(dir, path, flags, mode);
  track(fd, path);
  return fd;
}

ssize_t write(int fd, const void* buf, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (fd >= 0 && fd < MAX_FD && atomic_load(&watched[fd])) {
    const char* after = getenv("FAIL_AFTER");
    const long long limit = after ? atoll(after) : 0;
    const long long before = atomic_fetch_add(&written, (long long)n);
    if (before + (long long)n > limit) {
      // Let the bytes up to the limit through, as a filling disk would.
      if (before < limit) return real(fd, buf, (size_t)(limit - before));
      const char* e = getenv("FAIL_ERRNO");
      errno = e ? atoi(e) : EIO;
      return -1;
    }
  }
  return real(fd, buf, n);
}
