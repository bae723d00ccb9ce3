/* The C interface's tests' shared helpers (check.h). */
#define _POSIX_C_SOURCE 200809L
#include "check.h"

#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int check_failures = 0;

void check_at(int ok, const char* file, int line, const char* what) {
  if (ok) return;
  ++check_failures;
  fprintf(stderr, "%s:%d: failed: %s\n", file, line, what);
}

void check_str_at(const char* got, const char* want, const char* file, int line, const char* what) {
  if (got != NULL && want != NULL && strcmp(got, want) == 0) return;
  ++check_failures;
  fprintf(stderr, "%s:%d: %s\n  is   \"%s\"\n  want \"%s\"\n", file, line, what,
          got ? got : "(NULL)", want ? want : "(NULL)");
}

void check_ok_at(instgen_status s, const char* file, int line, const char* what) {
  if (s == INSTGEN_OK) return;
  ++check_failures;
  fprintf(stderr, "%s:%d: %s: %s: %s\n", file, line, what, instgen_status_name(s),
          instgen_last_error_message());
}

char* command_output(const char* command) {
  FILE* p = popen(command, "r");
  size_t used = 0, cap = 4096;
  char* out = malloc(cap);
  if (p == NULL || out == NULL) {
    fprintf(stderr, "cannot run %s\n", command);
    exit(2);
  }
  for (;;) {
    size_t k = fread(out + used, 1, cap - used - 1, p);
    if (k == 0) break;
    used += k;
    if (cap - used < 2) out = realloc(out, cap *= 2);
  }
  pclose(p);
  out[used] = '\0';
  return out;
}

unsigned char* read_whole(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  long n;
  unsigned char* bytes;
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  n = ftell(f);
  fseek(f, 0, SEEK_SET);
  bytes = malloc((size_t)n + 1);
  *size = fread(bytes, 1, (size_t)n, f);
  fclose(f);
  return bytes;
}

int write_whole(const char* path, const void* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  int ok;
  if (f == NULL) return 0;
  ok = fwrite(bytes, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

void sha256_hex(const void* bytes, size_t size, char hex[65]) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0, i;
  EVP_Digest(bytes, size, md, &len, EVP_sha256(), NULL);
  for (i = 0; i < len; ++i) sprintf(hex + 2 * i, "%02x", md[i]);
  hex[64] = '\0';
}
