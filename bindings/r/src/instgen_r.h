/* The .Call entries of the R package (instgen_r.c), registered by init.c. */
#ifndef INSTGEN_R_H
#define INSTGEN_R_H

#include <R_ext/Rdynload.h>
#include <Rinternals.h>

void instgen_r_raise(void);

/* A numeric vector of the weights (pairs 0) or the pairs (pairs 1) of the instance behind the
 * external pointer `handle`, reading its memory (values.c). */
SEXP instgen_r_values(SEXP handle, int pairs);
void instgen_r_init_values(DllInfo* dll);

SEXP instgen_r_has_handle(SEXP obj);
SEXP instgen_r_generate(SEXP type, SEXP n, SEXP instance, SEXP seed, SEXP exact, SEXP threads);
SEXP instgen_r_load(SEXP path, SEXP threads);
SEXP instgen_r_load_raw(SEXP bytes, SEXP name, SEXP threads);
SEXP instgen_r_matrix(SEXP obj, SEXP threads);
SEXP instgen_r_pair(SEXP obj, SEXP i, SEXP j);
SEXP instgen_r_write(SEXP obj, SEXP type, SEXP path, SEXP eol, SEXP codec, SEXP level);
SEXP instgen_r_verify(SEXP path, SEXP type, SEXP n, SEXP instance, SEXP seed, SEXP eol,
                      SEXP threads);
SEXP instgen_r_stats_of(SEXP obj);
SEXP instgen_r_stats_generated(SEXP type, SEXP n, SEXP instance, SEXP seed);
SEXP instgen_r_canonical(void);
SEXP instgen_r_file_name(SEXP type, SEXP n, SEXP instance, SEXP seed, SEXP codec);
SEXP instgen_r_parse_name(SEXP path);
SEXP instgen_r_library(void);

#endif /* INSTGEN_R_H */
