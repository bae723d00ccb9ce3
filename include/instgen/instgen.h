/* instgen's C interface: the instances in memory, their files written and verified, and the
 * canonical list, for C and for every language that can call C (Rust, R, Java, ...).
 *
 * Conventions
 * - Every function that can fail returns an instgen_status; INSTGEN_OK (0) is success. On
 *   failure, outputs are left as they were (a handle output is set to NULL) and the calling
 *   thread's last error says why (instgen_last_error_message() and the functions beside it).
 *   No function aborts, throws, prints or exits; a NULL where a pointer is needed, a type or
 *   codec name that is not one, N or an instance out of range are INSTGEN_E_INVALID.
 * - Items are indexed from 0, as in memory; the files number them from 1.
 * - Types are named by their tags ("I", "II", "III", "IV"), codecs by their short names
 *   ("none", "zst", "gz"), line ends by "crlf" or "lf". Strings are UTF-8 and NUL-terminated;
 *   paths are passed to the system as they are.
 * - Threads: a `threads` argument of 0 takes one per core the process may run on.
 *
 * Threads and ownership
 * - Every function may be called from several threads at once, on different handles. The
 *   functions that take a `const` handle may be called from several threads at once on the
 *   same handle; instgen_free() may not run beside any other use of its handle.
 * - The last error is per thread: it is set by the failing call on that thread and stays until
 *   the next failing call on it. The strings it returns are valid until then.
 * - A handle owns its values: the pointers instgen_weights() and instgen_pairs() give point
 *   into it, are never copied, and are valid until the handle is freed.
 * - Strings returned by the canonical list, instgen_type_tag() and instgen_version() are static.
 */
#ifndef INSTGEN_INSTGEN_H
#define INSTGEN_INSTGEN_H

#include <stddef.h>
#include <stdint.h>

#include <instgen/version.h>

#if defined(_WIN32)
#if defined(INSTGEN_BUILDING_DLL)
#define INSTGEN_C_API __declspec(dllexport)
#else
#define INSTGEN_C_API
#endif
#elif defined(__GNUC__)
#define INSTGEN_C_API __attribute__((visibility("default")))
#else
#define INSTGEN_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status and errors ---------------------------------------------------------------- */

typedef enum instgen_status {
  INSTGEN_OK = 0,
  INSTGEN_E_INVALID = 1,     /* an argument that is not allowed: NULL, a name, a range */
  INSTGEN_E_IO = 2,          /* a file could not be opened, read or written (see errno) */
  INSTGEN_E_FORMAT = 3,      /* content that is not an instance file (see line and reason) */
  INSTGEN_E_UNSUPPORTED = 4, /* a codec this build lacks */
  INSTGEN_E_NO_MEMORY = 5,
  INSTGEN_E_INTERNAL = 6     /* anything else; the message says what */
} instgen_status;

/* The status's name, e.g. "INSTGEN_E_IO"; "unknown status" for any other value. */
INSTGEN_C_API const char* instgen_status_name(instgen_status status);

/* The last error of the calling thread. Before any failure: INSTGEN_OK, "" (message, path
 * and reason), 0 (line and errno). */
INSTGEN_C_API instgen_status instgen_last_error(void);
/* The whole message, as the C++ library's exception says it: "path: line L: reason", or
 * "path: reason" when no line is at fault, or the reason alone when no file is concerned. */
INSTGEN_C_API const char* instgen_last_error_message(void);
/* The file concerned ("" when none), the first line at fault (0 when none), the reason
 * without path and line, and the system's error number (errno; 0 when none). */
INSTGEN_C_API const char* instgen_last_error_path(void);
INSTGEN_C_API uint64_t instgen_last_error_line(void);
INSTGEN_C_API const char* instgen_last_error_reason(void);
INSTGEN_C_API int instgen_last_error_errno(void);

/* ---- Version and limits --------------------------------------------------------------- */

/* "MAJOR.MINOR.PATCH" of the library linked, which may differ from INSTGEN_VERSION_* that
 * the caller was compiled with. */
INSTGEN_C_API const char* instgen_version(void);

/* The range of N the generator takes, and the highest instance number. */
INSTGEN_C_API instgen_status instgen_limits(int* min_n, int* max_n, int* max_instance);

/* The instance types: instgen_type_count() of them, tag of each by index ("I", ...). */
INSTGEN_C_API size_t instgen_type_count(void);
INSTGEN_C_API const char* instgen_type_tag(size_t index); /* NULL past the end */

/* ---- Instances in memory -------------------------------------------------------------- */

typedef struct instgen_instance instgen_instance;

/* Which doubles a generated instance holds: the values as the file holds them (each
 * two-decimal field read back), so that it equals the loaded file, or the unrounded ones. */
typedef enum instgen_values { INSTGEN_VALUES_FILE = 0, INSTGEN_VALUES_EXACT = 1 } instgen_values;

/* Instance `instance` (from 1) of type `type` with N items from the stream seeded with `seed`
 * (the canonical files: seed = N), drawn on `threads` threads. */
INSTGEN_C_API instgen_status instgen_generate(const char* type, int n, int instance, uint32_t seed,
                                              instgen_values values, unsigned threads,
                                              instgen_instance** out);

/* Reads an instance file (plain, zstd or gzip, told by its first bytes; CR LF or LF). When the
 * path's last component is an instance name, its N must agree with the header. */
INSTGEN_C_API instgen_status instgen_load(const char* path, unsigned threads, instgen_instance** out);
/* The same for a file's bytes in memory (copied as needed; `bytes` may be freed on return).
 * `name` (may be NULL) names the input in errors and, as a path does, gives the N to agree
 * with when it is an instance name. */
INSTGEN_C_API instgen_status instgen_load_buffer(const void* bytes, size_t size, const char* name,
                                                 unsigned threads, instgen_instance** out);

/* Frees the handle and everything it owns; NULL is allowed and does nothing. */
INSTGEN_C_API void instgen_free(instgen_instance* inst);

/* N, the number of items. */
INSTGEN_C_API instgen_status instgen_size(const instgen_instance* inst, int* n);
/* The N weights, and the N(N-1)/2 pair values of the upper triangle row by row (pairs
 * (0,1) .. (0,N-1), (1,2) ..), as the file's lines hold them. */
INSTGEN_C_API instgen_status instgen_weights(const instgen_instance* inst, const double** weights,
                                             size_t* count);
INSTGEN_C_API instgen_status instgen_pairs(const instgen_instance* inst, const double** pairs,
                                           size_t* count);
/* The value of the pair of items i and j, i != j, either order. */
INSTGEN_C_API instgen_status instgen_pair(const instgen_instance* inst, int i, int j, double* value);
/* The full symmetric N x N matrix row by row, zeros on the diagonal, into `out`, which holds
 * `capacity` doubles (at least N * N). */
INSTGEN_C_API instgen_status instgen_matrix(const instgen_instance* inst, double* out, size_t capacity,
                                            unsigned threads);

/* ---- Files ---------------------------------------------------------------------------- */

/* Writes the instance as the generator writes a file of type `type` (its gaps), with line
 * end `eol` (NULL: "crlf") and codec `codec` (NULL: "none") at `level` (INSTGEN_DEFAULT_LEVEL:
 * the codec's own). The file at `path` is replaced as a whole, as `instgen generate` does:
 * readers of the old file are never cut short, and a file that cannot be written whole is not
 * left behind. */
#define INSTGEN_DEFAULT_LEVEL (-1000)
INSTGEN_C_API instgen_status instgen_write(const instgen_instance* inst, const char* type,
                                           const char* path, const char* eol, const char* codec,
                                           int level);

typedef enum instgen_verdict_kind {
  INSTGEN_VERDICT_OK = 0,
  INSTGEN_VERDICT_DIFFERS = 1,
  INSTGEN_VERDICT_TRUNCATED = 2,
  INSTGEN_VERDICT_REPEATED = 3,
  INSTGEN_VERDICT_UNREADABLE = 4
} instgen_verdict_kind;

typedef struct instgen_verdict instgen_verdict;

/* Checks the file at `path` against the instance it should hold, as `instgen verify` does:
 * the type, N, instance and seed come from its name unless given (`type` NULL, `n` 0,
 * `instance` 0, `seed` -1 take them from the name); `eol` NULL takes the file's own line
 * end. A verdict is reached for any file, also one that differs or cannot be read
 * (INSTGEN_OK with such a verdict); an error is returned only when no instance is known to
 * check against (INSTGEN_E_INVALID, "not an instance name") or for invalid arguments. */
INSTGEN_C_API instgen_status instgen_verify(const char* path, const char* type, int n, int instance,
                                            int64_t seed, const char* eol, unsigned threads,
                                            instgen_verdict** out);
INSTGEN_C_API void instgen_verdict_free(instgen_verdict* verdict);
/* The verdict's kind, first line at fault (0 for OK), whole copies before the fault, the
 * system's error number (unreadable files; else 0) and message: what follows "FILE: " in
 * `instgen verify`'s report ("OK", "differs at line 7: expected ..., found ..."), valid until
 * the verdict is freed. */
INSTGEN_C_API instgen_status instgen_verdict_get(const instgen_verdict* verdict, instgen_verdict_kind* kind,
                                                 uint64_t* line, int* copies, int* system_error,
                                                 const char** message);

/* ---- Figures -------------------------------------------------------------------------- */

/* Figures of one set of values, as `instgen stats` gives them; sum, min and max in exact
 * hundredths (1.25 is 125). */
typedef struct instgen_value_stats {
  uint64_t count;
  int64_t sum, min, max;
  double mean, std;
  uint64_t negative, zero, positive;
} instgen_value_stats;

typedef struct instgen_stats {
  int n;
  instgen_value_stats weights, pairs;
} instgen_stats;

/* The figures of an instance in memory, or of a generated one without holding it. */
INSTGEN_C_API instgen_status instgen_stats_of(const instgen_instance* inst, instgen_stats* out);
INSTGEN_C_API instgen_status instgen_stats_generated(const char* type, int n, int instance, uint32_t seed,
                                                     instgen_stats* out);

/* ---- Names and the canonical list ----------------------------------------------------- */

/* The canonical files, as the home platform writes them (CR LF): count, then each by index
 * (by type, then N, then instance) with its name, size and SHA-256 (64 lower-case hex). */
INSTGEN_C_API size_t instgen_canonical_count(void);
INSTGEN_C_API instgen_status instgen_canonical_file(size_t index, const char** name, uint64_t* bytes,
                                                    const char** sha256);

/* The file name of an instance ("I_3000_1.txt"; "I_3000_1_s42.txt" for seed 42 != N; with the
 * codec's suffix) into `buf` of `size` bytes, NUL-terminated. `*needed` (may be NULL) gets the
 * length without the NUL; a `buf` too small is INSTGEN_E_INVALID with `*needed` set. */
INSTGEN_C_API instgen_status instgen_file_name(const char* type, int n, int instance, uint32_t seed,
                                               const char* codec, char* buf, size_t size,
                                               size_t* needed);
/* Reads the last component of `path` as an instance name: type tag (static), N, instance,
 * seed and codec short name (static). Any output may be NULL. Not a name: INSTGEN_E_INVALID. */
INSTGEN_C_API instgen_status instgen_parse_name(const char* path, const char** type, int* n, int* instance,
                                                uint32_t* seed, const char** codec);

#ifdef __cplusplus
}
#endif

#endif /* INSTGEN_INSTGEN_H */
