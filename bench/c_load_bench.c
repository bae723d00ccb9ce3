/* Loads one instance file through the C interface, as a C solver would, and prints what
 * load_bench prints (N and a sum over every value) for the same file. With --time, the seconds
 * instgen_load() itself took go to stderr.
 *
 * Usage: c_load_bench [--time] FILE */
#define _POSIX_C_SOURCE 200809L
#include <instgen/instgen.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char** argv) {
  const int timed = argc == 3 && strcmp(argv[1], "--time") == 0;
  instgen_instance* inst = NULL;
  const double *w, *d;
  size_t nw, nd, k;
  double start, sum[4] = {0, 0, 0, 0};
  int n, l;
  if (argc != 2 && !timed) {
    fprintf(stderr, "usage: c_load_bench [--time] FILE\n");
    return 2;
  }
  start = now();
  if (instgen_load(argv[argc - 1], 0, &inst) != INSTGEN_OK) {
    fprintf(stderr, "c_load_bench: %s\n", instgen_last_error_message());
    return 1;
  }
  if (timed) fprintf(stderr, "%.4f\n", now() - start);
  instgen_size(inst, &n);
  instgen_weights(inst, &w, &nw);
  instgen_pairs(inst, &d, &nd);
  /* The same four sums as load_bench, in the same order, so that both print the same. */
  for (k = 0; k < nw; ++k) sum[0] += w[k];
  for (k = 0; k + 4 <= nd; k += 4) {
    for (l = 0; l < 4; ++l) sum[l] += d[k + (size_t)l];
  }
  for (; k < nd; ++k) sum[0] += d[k];
  printf("%d %.2f\n", n, (sum[0] + sum[1]) + (sum[2] + sum[3]));
  instgen_free(inst);
  return 0;
}
