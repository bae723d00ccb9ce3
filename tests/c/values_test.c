/* The C interface against the C++ library and the command, which it must agree with bit for
 * bit: values (value_digest), files written (the canonical SHA-256), loads of every codec,
 * a damaged file (instgen verify), figures (instgen stats), pairs and the matrix, names and
 * the canonical list (lib/canonical.sha256).
 *
 * values_test INSTGEN VALUE_DIGEST CANONICAL_SHA256 WORK_DIR */
#define _POSIX_C_SOURCE 200809L
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"

static const char *instgen_bin, *value_digest, *canonical_record, *work;

/* "weights <hex>\npairs <hex>\n", as value_digest prints them. */
static void digests(const instgen_instance* h, char out[160]) {
  const double *w, *d;
  size_t nw, nd;
  char hw[65], hd[65];
  CHECK_OK(instgen_weights(h, &w, &nw));
  CHECK_OK(instgen_pairs(h, &d, &nd));
  sha256_hex(w, nw * sizeof *w, hw);
  sha256_hex(d, nd * sizeof *d, hd);
  sprintf(out, "weights %s\npairs %s\n", hw, hd);
}

/* The handle *h, once `s` is known (arguments are evaluated in any order), then freed. */
static void check_digests(instgen_status s, instgen_instance** h, const char* want,
                          const char* how) {
  char got[160];
  CHECK_OK(s);
  if (s != INSTGEN_OK) return;
  digests(*h, got);
  if (strcmp(got, want) != 0) fprintf(stderr, "values differ: %s\n", how);
  CHECK_STR(got, want);
  instgen_free(*h);
  *h = NULL;
}

/* Hundredths as the command prints them: 125 is "1.25". */
static void hundredths(int64_t v, char* out) {
  const uint64_t a = v < 0 ? (uint64_t)(-(v + 1)) + 1 : (uint64_t)v;
  sprintf(out, "%s%" PRIu64 ".%02" PRIu64, v < 0 ? "-" : "", a / 100, a % 100);
}

/* The csv line of `instgen stats` for these figures. */
static void stats_line(const char* name, const instgen_stats* s, char* out) {
  char ws[32], wmin[32], wmax[32], pmin[32], pmax[32];
  hundredths(s->weights.sum, ws);
  hundredths(s->weights.min, wmin);
  hundredths(s->weights.max, wmax);
  hundredths(s->pairs.min, pmin);
  hundredths(s->pairs.max, pmax);
  sprintf(out, "%s,%d,%s,%s,%s,%.6f,%s,%s,%.6f,%.6f,%" PRIu64 ",%" PRIu64 ",%" PRIu64 "\n", name,
          s->n, ws, wmin, wmax, s->weights.mean, pmin, pmax, s->pairs.mean, s->pairs.std,
          s->pairs.negative, s->pairs.zero, s->pairs.positive);
}

static int same_stats(const instgen_stats* a, const instgen_stats* b) {
  const instgen_value_stats* v[2][2] = {{&a->weights, &a->pairs}, {&b->weights, &b->pairs}};
  int k;
  if (a->n != b->n) return 0;
  for (k = 0; k < 2; ++k) {
    if (memcmp(v[0][k], v[1][k], sizeof *v[0][k]) != 0) return 0;
  }
  return 1;
}

static void canonical_of(const char* name, uint64_t* bytes, const char** sha) {
  size_t i;
  const char* n;
  *sha = NULL;
  for (i = 0; i < instgen_canonical_count(); ++i) {
    CHECK_OK(instgen_canonical_file(i, &n, bytes, sha));
    if (strcmp(n, name) == 0) return;
  }
  *sha = NULL;
}

/* One instance through every way in and out. */
static void values(const char* type, int n, int instance) {
  static const char* const codecs[] = {"zst", "gz"};
  char command[8192], name[64], path[1024], hex[65], line[8192], want_stats[512];
  char *want, *shown;
  instgen_instance* h = NULL;
  instgen_stats generated, of_file, drawn;
  unsigned char* bytes;
  size_t size, k;
  uint64_t canonical_bytes;
  const char* canonical_sha;

  sprintf(command, "'%s' %s %d %d", value_digest, type, n, instance);
  want = command_output(command);
  CHECK(strncmp(want, "weights ", 8) == 0);

  CHECK_OK(instgen_file_name(type, n, instance, (uint32_t)n, NULL, name, sizeof name, NULL));
  sprintf(path, "%s/%s", work, name);
  CHECK_OK(instgen_generate(type, n, instance, (uint32_t)n, INSTGEN_VALUES_FILE, 0, &h));
  CHECK_OK(instgen_write(h, type, path, NULL, NULL, INSTGEN_DEFAULT_LEVEL));
  CHECK_OK(instgen_stats_of(h, &generated));
  check_digests(INSTGEN_OK, &h, want, "generated");

  bytes = read_whole(path, &size);
  CHECK(bytes != NULL);
  sha256_hex(bytes, size, hex);
  canonical_of(name, &canonical_bytes, &canonical_sha);
  CHECK_STR(hex, canonical_sha);
  CHECK(canonical_bytes == size);

  check_digests(instgen_load(path, 0, &h), &h, want, "loaded");
  check_digests(instgen_load(path, 1, &h), &h, want, "loaded on one thread");
  check_digests(instgen_load_buffer(bytes, size, name, 0, &h), &h, want, "loaded from memory");
  free(bytes);

  CHECK_OK(instgen_load(path, 0, &h));
  CHECK_OK(instgen_stats_of(h, &of_file));
  instgen_free(h);
  CHECK_OK(instgen_stats_generated(type, n, instance, (uint32_t)n, &drawn));
  CHECK(same_stats(&generated, &of_file));
  CHECK(same_stats(&generated, &drawn));
  sprintf(command, "'%s' stats -t %s -n %d -i %d --format csv", instgen_bin, type, n, instance);
  shown = command_output(command);
  stats_line(name, &generated, want_stats);
  CHECK(strchr(shown, '\n') != NULL);
  CHECK_STR(strchr(shown, '\n') + 1, want_stats);
  free(shown);

  for (k = 0; k < sizeof codecs / sizeof *codecs; ++k) {
    char zname[64], zpath[1024];
    CHECK_OK(
        instgen_file_name(type, n, instance, (uint32_t)n, codecs[k], zname, sizeof zname, NULL));
    sprintf(zpath, "%s/%s", work, zname);
    CHECK_OK(instgen_generate(type, n, instance, (uint32_t)n, INSTGEN_VALUES_FILE, 0, &h));
    CHECK_OK(instgen_write(h, type, zpath, "crlf", codecs[k], INSTGEN_DEFAULT_LEVEL));
    instgen_free(h);
    check_digests(instgen_load(zpath, 0, &h), &h, want, zname);
    bytes = read_whole(zpath, &size);
    check_digests(instgen_load_buffer(bytes, size, NULL, 0, &h), &h, want, zname);
    free(bytes);
    sprintf(line, "'%s' verify '%s'", instgen_bin, zpath);
    shown = command_output(line);
    sprintf(line, "%s: OK\n", zpath);
    CHECK_STR(shown, line);
    free(shown);
    remove(zpath);
  }
  remove(path);
  free(want);
}

/* Every pair both ways and the matrix, against the rows of pairs(). */
static void pairs_and_matrix(void) {
  instgen_instance* h = NULL;
  const double* d;
  size_t count, k = 0;
  int n, i, j, bad = 0;
  double *m, a, b;
  CHECK_OK(instgen_generate("II", 300, 2, 7, INSTGEN_VALUES_EXACT, 2, &h));
  CHECK_OK(instgen_size(h, &n));
  CHECK_OK(instgen_pairs(h, &d, &count));
  CHECK(n == 300 && count == 300u * 299u / 2u);
  m = malloc(sizeof *m * (size_t)n * (size_t)n);
  CHECK_OK(instgen_matrix(h, m, (size_t)n * (size_t)n, 3));
  for (i = 0; i < n; ++i) {
    bad += m[(size_t)i * (size_t)n + (size_t)i] != 0.0;
    for (j = i + 1; j < n; ++j, ++k) {
      bad += instgen_pair(h, i, j, &a) != INSTGEN_OK || instgen_pair(h, j, i, &b) != INSTGEN_OK;
      bad += memcmp(&a, &d[k], sizeof a) != 0 || memcmp(&b, &d[k], sizeof b) != 0;
      bad += memcmp(&m[(size_t)i * (size_t)n + (size_t)j], &d[k], sizeof a) != 0;
      bad += memcmp(&m[(size_t)j * (size_t)n + (size_t)i], &d[k], sizeof a) != 0;
    }
  }
  CHECK(k == count);
  CHECK(bad == 0);
  free(m);
  instgen_free(h);
}

/* A copy with one byte changed: the verdict and the load error name the line it is on. */
static void damaged(void) {
  char path[1024], command[8192], want[8192], reason_line[8192];
  instgen_instance* h = NULL;
  instgen_verdict* v = NULL;
  instgen_verdict_kind kind;
  uint64_t line, at_line = 1;
  int copies, err;
  const char* message;
  char* shown;
  unsigned char* bytes;
  size_t size, at, i;

  sprintf(path, "%s/I_3000_1.txt", work);
  CHECK_OK(instgen_generate("I", 3000, 1, 3000, INSTGEN_VALUES_FILE, 0, &h));
  CHECK_OK(instgen_write(h, "I", path, NULL, NULL, INSTGEN_DEFAULT_LEVEL));
  instgen_free(h);
  CHECK_OK(instgen_verify(path, NULL, 0, 0, -1, NULL, 0, &v));
  CHECK_OK(instgen_verdict_get(v, &kind, &line, &copies, &err, &message));
  CHECK(kind == INSTGEN_VERDICT_OK && line == 0 && copies == 1 && err == 0);
  CHECK_STR(message, "OK");
  instgen_verdict_free(v);
  bytes = read_whole(path, &size);
  for (at = size / 3; bytes[at] < '0' || bytes[at] > '9'; ++at) {
  }
  for (i = 0; i < at; ++i) at_line += bytes[i] == '\n';

  bytes[at] = bytes[at] == '9' ? '8' : (unsigned char)(bytes[at] + 1);
  CHECK(write_whole(path, bytes, size));
  CHECK_OK(instgen_verify(path, NULL, 0, 0, -1, NULL, 0, &v));
  CHECK_OK(instgen_verdict_get(v, &kind, &line, &copies, &err, &message));
  CHECK(kind == INSTGEN_VERDICT_DIFFERS && line == at_line && err == 0 && copies == 0);
  sprintf(command, "'%s' verify '%s' 2>&1", instgen_bin, path);
  shown = command_output(command);
  sprintf(want, "%s: %s\n", path, message);
  CHECK_STR(shown, want);
  sprintf(want, "differs at line %" PRIu64 ": ", at_line);
  CHECK(strncmp(message, want, strlen(want)) == 0);
  free(shown);
  instgen_verdict_free(v);

  bytes[at] = 'x';
  CHECK(instgen_load_buffer(bytes, size, path, 0, &h) == INSTGEN_E_FORMAT && h == NULL);
  CHECK(instgen_last_error() == INSTGEN_E_FORMAT);
  CHECK(instgen_last_error_line() == at_line);
  CHECK_STR(instgen_last_error_path(), path);
  sprintf(reason_line, "%s: line %" PRIu64 ": %s", path, at_line, instgen_last_error_reason());
  CHECK_STR(instgen_last_error_message(), reason_line);
  CHECK(strlen(instgen_last_error_reason()) > 0);
  free(bytes);
  remove(path);
}

/* The canonical list against its record, and every name both ways. */
static void names(void) {
  static const struct {
    const char* type;
    int n, instance;
    uint32_t seed;
    const char* codec;
    const char* name;
  } cases[] = {
      {"I", 3000, 1, 3000, NULL, "I_3000_1.txt"},
      {"IV", 5000, 10, 5000, "none", "IV_5000_10.txt"},
      {"II", 3000, 1, 42, "zst", "II_3000_1_s42.txt.zst"},
      {"III", 2, 1000000, 0, "gz", "III_2_1000000_s0.txt.gz"},
      {"I", 7, 1, 4294967295u, NULL, "I_7_1_s4294967295.txt"},
  };
  char *record, *row, buf[64];
  const char *name, *sha, *type, *codec;
  uint64_t bytes;
  size_t i, needed;
  int n, instance;
  uint32_t seed;

  record = (char*)read_whole(canonical_record, &needed);
  CHECK(record != NULL);
  record[needed] = '\0';
  row = record;
  CHECK(instgen_canonical_count() == instgen_type_count() * 2 * 10);
  for (i = 0; i < instgen_canonical_count(); ++i) {
    char want[128];
    CHECK_OK(instgen_canonical_file(i, &name, &bytes, &sha));
    sprintf(want, "%s  %s\n", sha, name);
    CHECK(strncmp(row, want, strlen(want)) == 0);
    row += strlen(want);
    CHECK_OK(instgen_parse_name(name, &type, &n, &instance, &seed, &codec));
    CHECK(seed == (uint32_t)n && strcmp(codec, "none") == 0);
    CHECK_OK(instgen_file_name(type, n, instance, seed, codec, buf, sizeof buf, &needed));
    CHECK_STR(buf, name);
    CHECK(needed == strlen(name));
  }
  CHECK(*row == '\0');
  free(record);

  for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
    char path[128];
    CHECK_OK(instgen_file_name(cases[i].type, cases[i].n, cases[i].instance, cases[i].seed,
                               cases[i].codec, buf, sizeof buf, NULL));
    CHECK_STR(buf, cases[i].name);
    sprintf(path, "some/folder/%s", cases[i].name);
    CHECK_OK(instgen_parse_name(path, &type, &n, &instance, &seed, &codec));
    CHECK_STR(type, cases[i].type);
    CHECK_STR(codec, cases[i].codec ? cases[i].codec : "none");
    CHECK(n == cases[i].n && instance == cases[i].instance && seed == cases[i].seed);
  }
  for (i = 0; i < instgen_type_count(); ++i) CHECK(instgen_type_tag(i) != NULL);
  CHECK(instgen_type_tag(instgen_type_count()) == NULL);
}

/* A codec's levels reach it: each end of the range gives a file that loads as the instance,
 * the highest the smallest. */
static void levels(void) {
  static const struct {
    const char* codec;
    int low, high;
  } cases[] = {{"gz", 1, 9}, {"zst", 1, 19}};
  instgen_instance* h = NULL;
  char want[160];
  size_t k;
  CHECK_OK(instgen_generate("II", 400, 2, 400, INSTGEN_VALUES_FILE, 0, &h));
  digests(h, want);
  for (k = 0; k < sizeof cases / sizeof *cases; ++k) {
    size_t sizes[2];
    int j;
    for (j = 0; j < 2; ++j) {
      char path[1024];
      unsigned char* bytes;
      instgen_instance* back = NULL;
      sprintf(path, "%s/II_400_2.txt.%s", work, cases[k].codec);
      CHECK_OK(instgen_write(h, "II", path, NULL, cases[k].codec, j == 0 ? cases[k].low : cases[k].high));
      check_digests(instgen_load(path, 0, &back), &back, want, path);
      bytes = read_whole(path, &sizes[j]);
      free(bytes);
      remove(path);
    }
    CHECK(sizes[1] < sizes[0]);
  }
  instgen_free(h);
}

int main(int argc, char** argv) {
  char version[32];
  if (argc != 5) {
    fprintf(stderr, "usage: values_test INSTGEN VALUE_DIGEST CANONICAL_SHA256 WORK_DIR\n");
    return 2;
  }
  instgen_bin = argv[1];
  value_digest = argv[2];
  canonical_record = argv[3];
  work = argv[4];
  sprintf(version, "%d.%d.%d", INSTGEN_VERSION_MAJOR, INSTGEN_VERSION_MINOR, INSTGEN_VERSION_PATCH);
  CHECK_STR(instgen_version(), version);
  CHECK_STR(INSTGEN_VERSION_STRING, version);

  values("I", 3000, 1);
  values("IV", 5000, 10);
  pairs_and_matrix();
  levels();
  damaged();
  names();
  if (check_failures != 0) fprintf(stderr, "%d checks failed\n", check_failures);
  return check_failures == 0 ? 0 : 1;
}
