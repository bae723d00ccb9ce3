/* Figures a solver might start from, through the C interface, for an instance drawn in
 * memory or read from a file (the same figures as ../instance_stats.cpp):
 *   instance_stats_c TYPE N TT     e.g. instance_stats_c IV 3000 7
 *   instance_stats_c FILE          e.g. instance_stats_c IV_3000_7.txt.zst */
#include <instgen/instgen.h>
#include <stdio.h>
#include <stdlib.h>

/* Says why the last call failed, as the library words it, and gives the exit status. */
static int failed(const char* what) {
  fprintf(stderr, "instance_stats_c: %s: %s (%s)\n", what, instgen_last_error_message(),
          instgen_status_name(instgen_last_error()));
  return 1;
}

int main(int argc, char** argv) {
  instgen_instance* inst = NULL;
  const double *w, *d;
  size_t nw, nd, k;
  long long negative = 0, zero = 0, positive = 0;
  double weight_sum = 0, pair_sum = 0;
  int n;

  if (argc == 4) {
    /* The canonical stream of instance TT: seed N; the values as the file holds them. */
    n = atoi(argv[2]);
    if (instgen_generate(argv[1], n, atoi(argv[3]), (uint32_t)n, INSTGEN_VALUES_FILE, 0, &inst) !=
        INSTGEN_OK)
      return failed("generate");
  } else if (argc == 2) {
    if (instgen_load(argv[1], 0, &inst) != INSTGEN_OK) return failed("load");
  } else {
    fprintf(stderr, "usage: instance_stats_c TYPE N TT | instance_stats_c FILE (instgen %s)\n",
            instgen_version());
    return 2;
  }

  /* The arrays are the handle's own: valid until instgen_free(), never copied. */
  if (instgen_size(inst, &n) != INSTGEN_OK || instgen_weights(inst, &w, &nw) != INSTGEN_OK ||
      instgen_pairs(inst, &d, &nd) != INSTGEN_OK) {
    instgen_free(inst);
    return failed("read");
  }
  for (k = 0; k < nw; ++k) weight_sum += w[k];
  for (k = 0; k < nd; ++k) {
    if (d[k] < 0)
      ++negative;
    else if (d[k] > 0)
      ++positive;
    else
      ++zero;
    pair_sum += d[k];
  }
  printf("items %d, total weight %.2f\n", n, weight_sum);
  printf("pairs: %lld negative, %lld zero, %lld positive; sum %.2f\n", negative, zero, positive,
         pair_sum);
  instgen_free(inst);
  return 0;
}
