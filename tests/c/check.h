/* What the C interface's tests share: checks that count failures and go on, the output of a
 * command, files read whole, and SHA-256 through libcrypto. */
#ifndef INSTGEN_TESTS_C_CHECK_H
#define INSTGEN_TESTS_C_CHECK_H

#include <instgen/instgen.h>
#include <stddef.h>

extern int check_failures;

void check_at(int ok, const char* file, int line, const char* what);
#define CHECK(cond) check_at((cond) ? 1 : 0, __FILE__, __LINE__, #cond)
/* Equal strings; prints both when they differ. */
void check_str_at(const char* got, const char* want, const char* file, int line, const char* what);
#define CHECK_STR(got, want) check_str_at((got), (want), __FILE__, __LINE__, #got)
/* The call succeeds; prints the last error when it does not. */
void check_ok_at(instgen_status s, const char* file, int line, const char* what);
#define CHECK_OK(call) check_ok_at((call), __FILE__, __LINE__, #call)

/* The standard output of a shell command, NUL-terminated, in a buffer the caller frees. */
char* command_output(const char* command);
/* A file's bytes, and its size in *size; NULL when it cannot be read. */
unsigned char* read_whole(const char* path, size_t* size);
int write_whole(const char* path, const void* bytes, size_t size);
/* 64 lower-case hex digits into hex[65]. */
void sha256_hex(const void* bytes, size_t size, char hex[65]);

#endif
