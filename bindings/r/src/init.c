/* Registers the .Call entries, and only them: the package's R code calls them by symbol. */
#include <R_ext/Rdynload.h>

#include "instgen_r.h"

#define ENTRY(name, args) \
  { #name, (DL_FUNC)&name, args }

static const R_CallMethodDef entries[] = {
    ENTRY(instgen_r_has_handle, 1),
    ENTRY(instgen_r_generate, 6),
    ENTRY(instgen_r_load, 2),
    ENTRY(instgen_r_load_raw, 3),
    ENTRY(instgen_r_matrix, 2),
    ENTRY(instgen_r_pair, 3),
    ENTRY(instgen_r_write, 6),
    ENTRY(instgen_r_verify, 7),
    ENTRY(instgen_r_stats_of, 1),
    ENTRY(instgen_r_stats_generated, 4),
    ENTRY(instgen_r_canonical, 0),
    ENTRY(instgen_r_file_name, 5),
    ENTRY(instgen_r_parse_name, 1),
    ENTRY(instgen_r_library, 0),
    {NULL, NULL, 0},
};

void R_init_instgen(DllInfo* dll) {
  instgen_r_init_values(dll);
  R_registerRoutines(dll, NULL, entries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
