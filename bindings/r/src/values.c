/* An instance's weights and pairs as R numeric vectors that read the library's own arrays
 * (ALTREP): loading a file costs the library's load and nothing more, and the values are held
 * once. A vector keeps its instance's handle alive. Where R asks for memory it may write to
 * (DATAPTR for writing, which R's older code asks for even to read), the vector takes a copy
 * of its own first: the library's arrays are never written. Serialized, a vector is an
 * ordinary one, the handle not surviving the process. */
#include <R.h>
#include <Rinternals.h>
/* After Rinternals.h, whose types it uses. */
#include <R_ext/Altrep.h>
#include <instgen/instgen.h>
#include <string.h>

#include "instgen_r.h"

static R_altrep_class_t values_class;

/* data1: the handle's external pointer. data2: which array (an integer, 0 for the weights,
 * 1 for the pairs) until the vector has a copy of its own, then that copy. */
typedef struct {
  const double* data;
  size_t count;
} values_span;

static values_span library_values(SEXP x) {
  values_span s = {NULL, 0};
  const instgen_instance* inst = (const instgen_instance*)R_ExternalPtrAddr(R_altrep_data1(x));
  if (!inst) Rf_error("instgen: the instance behind these values is gone");
  const instgen_status status = INTEGER(R_altrep_data2(x))[0] == 0
                                    ? instgen_weights(inst, &s.data, &s.count)
                                    : instgen_pairs(inst, &s.data, &s.count);
  if (status != INSTGEN_OK) instgen_r_raise();
  return s;
}

static int has_own_copy(SEXP x) { return TYPEOF(R_altrep_data2(x)) == REALSXP; }

static R_xlen_t values_length(SEXP x) {
  if (has_own_copy(x)) return XLENGTH(R_altrep_data2(x));
  return (R_xlen_t)library_values(x).count;
}

static const void* values_read(SEXP x) {
  if (has_own_copy(x)) return REAL(R_altrep_data2(x));
  return library_values(x).data;
}

static SEXP plain_copy(SEXP x) {
  const R_xlen_t n = values_length(x);
  SEXP copy = Rf_allocVector(REALSXP, n);
  if (n) memcpy(REAL(copy), values_read(x), (size_t)n * sizeof(double));
  return copy;
}

static void* values_dataptr(SEXP x, Rboolean writeable) {
  if (!writeable) return (void*)values_read(x);
  if (!has_own_copy(x)) R_set_altrep_data2(x, plain_copy(x));
  return REAL(R_altrep_data2(x));
}

static const void* values_dataptr_or_null(SEXP x) { return values_read(x); }

static double values_elt(SEXP x, R_xlen_t i) { return ((const double*)values_read(x))[i]; }

static R_xlen_t values_get_region(SEXP x, R_xlen_t i, R_xlen_t n, double* buf) {
  const R_xlen_t size = values_length(x);
  if (i >= size) return 0;
  if (n > size - i) n = size - i;
  memcpy(buf, (const double*)values_read(x) + i, (size_t)n * sizeof(double));
  return n;
}

static SEXP values_duplicate(SEXP x, Rboolean deep) {
  (void)deep;
  return plain_copy(x);
}

static Rboolean values_inspect(SEXP x, int pre, int deep, int pvec,
                               void (*inspect_subtree)(SEXP, int, int, int)) {
  (void)pre;
  (void)deep;
  (void)pvec;
  (void)inspect_subtree;
  Rprintf(" instgen %s (%s)\n",
          has_own_copy(x) ? "values, copied"
                          : (INTEGER(R_altrep_data2(x))[0] == 0 ? "weights" : "pairs"),
          has_own_copy(x) ? "own memory" : "the library's memory");
  return TRUE;
}

SEXP instgen_r_values(SEXP handle, int pairs) {
  SEXP which = PROTECT(Rf_ScalarInteger(pairs));
  SEXP x = R_new_altrep(values_class, handle, which);
  UNPROTECT(1);
  return x;
}

void instgen_r_init_values(DllInfo* dll) {
  values_class = R_make_altreal_class("instgen_values", "instgen", dll);
  R_set_altrep_Length_method(values_class, values_length);
  R_set_altrep_Duplicate_method(values_class, values_duplicate);
  R_set_altrep_Inspect_method(values_class, values_inspect);
  R_set_altvec_Dataptr_method(values_class, values_dataptr);
  R_set_altvec_Dataptr_or_null_method(values_class, values_dataptr_or_null);
  R_set_altreal_Elt_method(values_class, values_elt);
  R_set_altreal_Get_region_method(values_class, values_get_region);
}
