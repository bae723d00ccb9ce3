// Loaded with LD_PRELOAD into a program: stops it (SIGSTOP) right after it makes the link
// STOP_AFTER_LINK names, the record an append makes beside its file before the file's first
// byte, so that a test signals it at a point it knows instead of after a guessed delay.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

int symlink(const char* target, const char* path) {
  int (*real)(const char*, const char*) =
      (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "symlink");
  const int r = real(target, path);
  const char* stop = getenv("STOP_AFTER_LINK");
  if (r == 0 && stop != NULL && strcmp(path, stop) == 0) raise(SIGSTOP);
  return r;
}
