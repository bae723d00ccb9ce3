/* The C interface on bad input: every refusal a status and the message of the calling
 * thread's last error, never a crash; a handle output NULL after a failure; the last error
 * kept per thread.
 *
 * errors_test WORK_DIR */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"

/* The call fails with `status` and the last error says `message` exactly. */
#define REFUSED(call, status, message) refused_at((call), (status), (message), __LINE__, #call)
static void refused_at(instgen_status got, instgen_status want, const char* message, int line,
                       const char* what) {
  if (got != want || instgen_last_error() != want ||
      strcmp(instgen_last_error_message(), message) != 0) {
    ++check_failures;
    fprintf(stderr, "%s:%d: %s\n  gave %s \"%s\"\n  want %s \"%s\"\n", __FILE__, line, what,
            instgen_status_name(got), instgen_last_error_message(), instgen_status_name(want),
            message);
  }
}

static const char* work;

static void arguments(void) {
  instgen_instance *h = NULL, *out = (instgen_instance*)&h;
  instgen_verdict* v = (instgen_verdict*)&h;
  const double* p;
  size_t count, needed = 0;
  double x, m[4];
  int n;
  char buf[8];
  const char *s, *t;
  uint64_t u;
  instgen_stats st;

  CHECK_OK(instgen_generate("I", 50, 1, 50, INSTGEN_VALUES_FILE, 1, &h));
  REFUSED(instgen_size(NULL, &n), INSTGEN_E_INVALID, "instance is NULL");
  REFUSED(instgen_size(h, NULL), INSTGEN_E_INVALID, "n is NULL");
  REFUSED(instgen_weights(h, NULL, &count), INSTGEN_E_INVALID, "weights is NULL");
  REFUSED(instgen_pairs(h, &p, NULL), INSTGEN_E_INVALID, "count is NULL");
  REFUSED(instgen_pair(h, 3, 3, &x), INSTGEN_E_INVALID,
          "no pair (3, 3) among 50 items (0..49, i != j)");
  REFUSED(instgen_pair(h, -1, 3, &x), INSTGEN_E_INVALID,
          "no pair (-1, 3) among 50 items (0..49, i != j)");
  REFUSED(instgen_pair(h, 0, 50, &x), INSTGEN_E_INVALID,
          "no pair (0, 50) among 50 items (0..49, i != j)");
  REFUSED(instgen_matrix(h, m, 4, 1), INSTGEN_E_INVALID,
          "the matrix needs 2500 doubles, the buffer holds 4");
  REFUSED(instgen_stats_of(h, NULL), INSTGEN_E_INVALID, "out is NULL");
  REFUSED(instgen_write(h, "V", "x.txt", NULL, NULL, INSTGEN_DEFAULT_LEVEL), INSTGEN_E_INVALID,
          "unknown type 'V' (one of I, II, III, IV)");
  REFUSED(instgen_write(h, "I", "x.txt", "cr", NULL, INSTGEN_DEFAULT_LEVEL), INSTGEN_E_INVALID,
          "unknown line end 'cr' (crlf or lf)");
  REFUSED(instgen_write(h, "I", "x.txt", NULL, "xz", INSTGEN_DEFAULT_LEVEL), INSTGEN_E_INVALID,
          "unknown codec 'xz' (one of none, zst, gz)");
  REFUSED(instgen_write(h, "I", "x.txt", NULL, "none", 3), INSTGEN_E_INVALID,
          "none takes no level, not 3");
  REFUSED(instgen_write(h, "I", "x.txt", NULL, "zst", 99), INSTGEN_E_INVALID,
          "level 99 is out of zst's range 1..19");
  REFUSED(instgen_write(h, "I", "/nonexistent/I_50_1.txt", NULL, NULL, INSTGEN_DEFAULT_LEVEL),
          INSTGEN_E_IO, "/nonexistent/I_50_1.txt: No such file or directory");
  CHECK(instgen_last_error_errno() == ENOENT);
  CHECK_STR(instgen_last_error_path(), "/nonexistent/I_50_1.txt");
  REFUSED(instgen_write(NULL, "I", "x.txt", NULL, NULL, INSTGEN_DEFAULT_LEVEL), INSTGEN_E_INVALID,
          "instance is NULL");
  instgen_free(h);

  REFUSED(instgen_generate("I", 1, 1, 1, INSTGEN_VALUES_FILE, 1, &out), INSTGEN_E_INVALID,
          "N 1 is out of range 2..99999");
  CHECK(out == NULL);
  out = (instgen_instance*)&h;
  REFUSED(instgen_generate("I", 100000, 1, 1, INSTGEN_VALUES_FILE, 1, &out), INSTGEN_E_INVALID,
          "N 100000 is out of range 2..99999");
  CHECK(out == NULL);
  REFUSED(instgen_generate("I", 10, 0, 1, INSTGEN_VALUES_FILE, 1, &out), INSTGEN_E_INVALID,
          "instance 0 is out of range 1..1000000");
  REFUSED(instgen_generate("I", 10, 1000001, 1, INSTGEN_VALUES_FILE, 1, &out), INSTGEN_E_INVALID,
          "instance 1000001 is out of range 1..1000000");
  REFUSED(instgen_generate("i", 10, 1, 1, INSTGEN_VALUES_FILE, 1, &out), INSTGEN_E_INVALID,
          "unknown type 'i' (one of I, II, III, IV)");
  REFUSED(instgen_generate(NULL, 10, 1, 1, INSTGEN_VALUES_FILE, 1, &out), INSTGEN_E_INVALID,
          "type is NULL");
  REFUSED(instgen_generate("I", 10, 1, 1, (instgen_values)7, 1, &out), INSTGEN_E_INVALID,
          "values 7 is neither INSTGEN_VALUES_FILE nor INSTGEN_VALUES_EXACT");
  REFUSED(instgen_generate("I", 10, 1, 1, INSTGEN_VALUES_FILE, 1, NULL), INSTGEN_E_INVALID,
          "out is NULL");
  REFUSED(instgen_stats_generated("III", 1, 1, 1, &st), INSTGEN_E_INVALID,
          "N 1 is out of range 2..99999");
  /* A success leaves the last error as it was. */
  CHECK_OK(instgen_generate("I", 10, 1, 1, INSTGEN_VALUES_EXACT, 1, &h));
  CHECK(instgen_last_error() == INSTGEN_E_INVALID);
  CHECK_STR(instgen_last_error_message(), "N 1 is out of range 2..99999");
  /* Unrounded values have no exact hundredths. */
  CHECK(instgen_stats_of(h, &st) == INSTGEN_E_INVALID);
  instgen_free(h);

  REFUSED(instgen_load(NULL, 0, &out), INSTGEN_E_INVALID, "path is NULL");
  REFUSED(instgen_load_buffer(NULL, 0, NULL, 0, &out), INSTGEN_E_INVALID, "bytes is NULL");
  REFUSED(instgen_verify(NULL, NULL, 0, 0, -1, NULL, 0, &v), INSTGEN_E_INVALID, "path is NULL");
  CHECK(v == NULL);
  REFUSED(instgen_verify("x.txt", NULL, 0, 0, -1, NULL, 0, &v), INSTGEN_E_INVALID,
          "x.txt: not an instance name");
  CHECK(strcmp(instgen_last_error_path(), "x.txt") == 0);
  CHECK(strcmp(instgen_last_error_reason(), "not an instance name") == 0);
  REFUSED(instgen_verify("I_10_1.txt", NULL, 0, 0, -2, NULL, 0, &v), INSTGEN_E_INVALID,
          "seed -2 is out of range 0..4294967295 (or -1: from the name)");
  REFUSED(instgen_verify("I_10_1.txt", NULL, 0, 0, -1, "cr", 0, &v), INSTGEN_E_INVALID,
          "unknown line end 'cr' (crlf or lf)");
  REFUSED(instgen_verify("I_10_1.txt", NULL, 1, 0, -1, NULL, 0, &v), INSTGEN_E_INVALID,
          "N 1 is out of range 2..99999");
  REFUSED(instgen_verdict_get(NULL, NULL, NULL, NULL, NULL, NULL), INSTGEN_E_INVALID,
          "verdict is NULL");

  REFUSED(instgen_file_name("I", 3000, 1, 3000, NULL, buf, sizeof buf, &needed), INSTGEN_E_INVALID,
          "the name takes 13 bytes, the buffer holds 8");
  CHECK(needed == 12);
  REFUSED(instgen_file_name("I", 3000, 1, 3000, NULL, NULL, 0, &needed), INSTGEN_E_INVALID,
          "the name takes 13 bytes, the buffer holds 0");
  REFUSED(instgen_file_name("I", 0, 1, 3000, NULL, buf, sizeof buf, NULL), INSTGEN_E_INVALID,
          "a name holds N and instance in 1..999999999, not 0 and 1");
  REFUSED(instgen_file_name("I", 3000, 1, 3000, "bz2", buf, sizeof buf, NULL), INSTGEN_E_INVALID,
          "unknown codec 'bz2' (one of none, zst, gz)");
  REFUSED(instgen_parse_name("hello.txt", NULL, NULL, NULL, NULL, NULL), INSTGEN_E_INVALID,
          "hello.txt: not an instance name");
  /* The name is the error's path, and the reason is said without it. */
  CHECK(strcmp(instgen_last_error_path(), "hello.txt") == 0);
  CHECK(strcmp(instgen_last_error_reason(), "not an instance name") == 0);
  REFUSED(instgen_parse_name("I_3000_1.txt/", NULL, NULL, NULL, NULL, NULL), INSTGEN_E_INVALID,
          "I_3000_1.txt/: not an instance name");
  REFUSED(instgen_parse_name("\xff_3000_1.txt", NULL, NULL, NULL, NULL, NULL), INSTGEN_E_INVALID,
          "\xff_3000_1.txt: not an instance name");
  REFUSED(instgen_parse_name(NULL, NULL, NULL, NULL, NULL, NULL), INSTGEN_E_INVALID,
          "path is NULL");
  REFUSED(instgen_canonical_file(instgen_canonical_count(), &s, &u, &t), INSTGEN_E_INVALID,
          "canonical file 80 is past the last (80 files)");
  REFUSED(instgen_limits(&n, NULL, &n), INSTGEN_E_INVALID, "max_n is NULL");
  CHECK_STR(instgen_status_name((instgen_status)99), "unknown status");
  CHECK_STR(instgen_status_name(INSTGEN_E_NO_MEMORY), "INSTGEN_E_NO_MEMORY");
  instgen_free(NULL);
  instgen_verdict_free(NULL);
}

/* Files: missing, not UTF-8, not an instance, cut short, of another N, a folder. */
static void files(void) {
  char path[1024], want[2048];
  instgen_instance *h = NULL, *out = NULL;
  unsigned char* bytes;
  size_t size;
  static const char not_instance[] = "hello\r\nworld\r\n";

  sprintf(path, "%s/missing/I_3000_1.txt", work);
  sprintf(want, "%s: No such file or directory", path);
  REFUSED(instgen_load(path, 0, &out), INSTGEN_E_IO, want);
  CHECK(out == NULL && instgen_last_error_errno() == ENOENT && instgen_last_error_line() == 0);
  CHECK_STR(instgen_last_error_path(), path);
  CHECK_STR(instgen_last_error_reason(), "No such file or directory");
  sprintf(want, "%s: Is a directory", work);
  REFUSED(instgen_load(work, 0, &out), INSTGEN_E_IO, want);

  /* Paths are bytes to the system: a name that is not UTF-8 is written and read as any. */
  sprintf(path, "%s/\xff\xfe.txt", work);
  CHECK_OK(instgen_generate("II", 40, 3, 40, INSTGEN_VALUES_FILE, 1, &h));
  CHECK_OK(instgen_write(h, "II", path, "lf", "gz", INSTGEN_DEFAULT_LEVEL));
  CHECK_OK(instgen_load(path, 2, &out));
  instgen_free(out);
  out = NULL;
  /* Cut short inside its compressed stream: refused, whichever deflater made it. */
  bytes = read_whole(path, &size);
  CHECK(instgen_load_buffer(bytes, size / 2, path, 0, &out) == INSTGEN_E_FORMAT && out == NULL);
  CHECK_STR(instgen_last_error_path(), path);
  free(bytes);
  remove(path);
  sprintf(want, "%s: No such file or directory", path);
  REFUSED(instgen_load(path, 0, &out), INSTGEN_E_IO, want);

  CHECK_OK(instgen_write(h, "II", path, "lf", NULL, INSTGEN_DEFAULT_LEVEL));
  instgen_free(h);
  bytes = read_whole(path, &size);
  remove(path);
  /* Cut inside line 3, "2  " and its weight. */
  REFUSED(instgen_load_buffer(
              bytes, (size_t)(strchr(strchr((char*)bytes, '\n') + 1, '\n') + 4 - (char*)bytes),
              "II_40_3.txt", 0, &out),
          INSTGEN_E_FORMAT, "II_40_3.txt: line 3: the file ends inside this line: \"2  \"");
  CHECK(instgen_last_error_line() == 3);
  REFUSED(instgen_load_buffer(bytes, size, "II_41_3.txt", 0, &out), INSTGEN_E_FORMAT,
          "II_41_3.txt: line 1: the header gives 40 items but the file name says 41");
  REFUSED(instgen_load_buffer(not_instance, sizeof not_instance - 1, NULL, 0, &out),
          INSTGEN_E_FORMAT, "<buffer>: line 1: expected the number of items, found \"hello\"");
  REFUSED(instgen_load_buffer(not_instance, 0, "I_3000_1.txt", 0, &out), INSTGEN_E_FORMAT,
          "I_3000_1.txt: line 1: file ends early: expected the number of items");
  CHECK_STR(instgen_last_error_reason(), "file ends early: expected the number of items");
  CHECK(out == NULL);
  free(bytes);
}

/* The last error of each thread is its own: two threads fail differently, both at once. */
static pthread_barrier_t both_failed;

static void* fail_invalid(void* ok) {
  instgen_instance* h;
  *(int*)ok = instgen_generate("I", 1, 1, 1, INSTGEN_VALUES_FILE, 1, &h) == INSTGEN_E_INVALID;
  pthread_barrier_wait(&both_failed);
  *(int*)ok &= instgen_last_error() == INSTGEN_E_INVALID &&
               strcmp(instgen_last_error_message(), "N 1 is out of range 2..99999") == 0 &&
               instgen_last_error_errno() == 0;
  return NULL;
}

static void* fail_io(void* ok) {
  instgen_instance* h;
  *(int*)ok = instgen_load("/nonexistent/I_3000_1.txt", 0, &h) == INSTGEN_E_IO;
  pthread_barrier_wait(&both_failed);
  *(int*)ok &= instgen_last_error() == INSTGEN_E_IO &&
               strcmp(instgen_last_error_message(),
                      "/nonexistent/I_3000_1.txt: No such file or directory") == 0 &&
               instgen_last_error_errno() == ENOENT;
  return NULL;
}

static void threads(void) {
  pthread_t a, b;
  int ok_a = 0, ok_b = 0;
  pthread_barrier_init(&both_failed, NULL, 2);
  pthread_create(&a, NULL, fail_invalid, &ok_a);
  pthread_create(&b, NULL, fail_io, &ok_b);
  pthread_join(a, NULL);
  pthread_join(b, NULL);
  pthread_barrier_destroy(&both_failed);
  CHECK(ok_a && ok_b);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: errors_test WORK_DIR\n");
    return 2;
  }
  work = argv[1];
  /* Before any failure. */
  CHECK(instgen_last_error() == INSTGEN_OK && instgen_last_error_line() == 0 &&
        instgen_last_error_errno() == 0);
  CHECK_STR(instgen_last_error_message(), "");
  CHECK_STR(instgen_last_error_path(), "");
  CHECK_STR(instgen_last_error_reason(), "");
  threads();
  arguments();
  files();
  if (check_failures != 0) fprintf(stderr, "%d checks failed\n", check_failures);
  return check_failures == 0 ? 0 : 1;
}
