/* The .Call entries of the R package: each takes R values checked by the R side, calls the C
 * interface and gives its results as R values. A failure of the library becomes an R
 * condition of class instgen_error, raised only after everything held here is released (an
 * R error leaves the C frame by a long jump). Handles live in external pointers whose
 * finalizer frees them, so that an R error raised while their values are copied out leaks
 * nothing. */
#include "instgen_r.h"

#include <R.h>
#include <Rinternals.h>
#include <instgen/instgen.h>
#include <stdint.h>
#include <string.h>

/* ---- Errors ----------------------------------------------------------------------------- */

static SEXP named_list(const char** names, int count) {
  SEXP list = PROTECT(Rf_allocVector(VECSXP, count));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, count));
  for (int i = 0; i < count; ++i) SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
  Rf_setAttrib(list, R_NamesSymbol, nm);
  UNPROTECT(2);
  return list;
}

static SEXP utf8_string(const char* s) { return Rf_mkCharCE(s ? s : "", CE_UTF8); }

static SEXP scalar_utf8(const char* s) { return Rf_ScalarString(utf8_string(s)); }

/* Raises the calling thread's last error as an instgen_error condition; does not return. */
void instgen_r_raise(void) {
  static const char* fields[] = {"message", "call", "status", "path", "line", "reason", "errno"};
  SEXP cond = PROTECT(named_list(fields, 7));
  SET_VECTOR_ELT(cond, 0, scalar_utf8(instgen_last_error_message()));
  SET_VECTOR_ELT(cond, 1, R_NilValue);
  SET_VECTOR_ELT(cond, 2, Rf_mkString(instgen_status_name(instgen_last_error())));
  SET_VECTOR_ELT(cond, 3, scalar_utf8(instgen_last_error_path()));
  SET_VECTOR_ELT(cond, 4, Rf_ScalarReal((double)instgen_last_error_line()));
  SET_VECTOR_ELT(cond, 5, scalar_utf8(instgen_last_error_reason()));
  SET_VECTOR_ELT(cond, 6, Rf_ScalarInteger(instgen_last_error_errno()));
  SEXP cls = PROTECT(Rf_allocVector(STRSXP, 3));
  SET_STRING_ELT(cls, 0, Rf_mkChar("instgen_error"));
  SET_STRING_ELT(cls, 1, Rf_mkChar("error"));
  SET_STRING_ELT(cls, 2, Rf_mkChar("condition"));
  Rf_setAttrib(cond, R_ClassSymbol, cls);
  SEXP call = PROTECT(Rf_lang2(Rf_install("stop"), cond));
  Rf_eval(call, R_BaseEnv);
  UNPROTECT(3); /* not reached: stop() does not return */
}

static void check(instgen_status status) {
  if (status != INSTGEN_OK) instgen_r_raise();
}

/* ---- Arguments -------------------------------------------------------------------------- */

/* The R side passes checked scalars: strings (NA for "not given"), integers and doubles. */
static const char* opt_string(SEXP x) {
  return STRING_ELT(x, 0) == NA_STRING ? NULL : CHAR(STRING_ELT(x, 0));
}
static const char* path_string(SEXP x) { return Rf_translateChar(STRING_ELT(x, 0)); }
static int int_arg(SEXP x) { return Rf_asInteger(x); }
static unsigned threads_arg(SEXP x) { return (unsigned)Rf_asInteger(x); }
/* Seeds are doubles on the R side: R's integers stop at 2^31 - 1, seeds at 2^32 - 1. */
static uint32_t seed_arg(SEXP x) { return (uint32_t)Rf_asReal(x); }

/* ---- Instances -------------------------------------------------------------------------- */

static void free_handle(SEXP ptr) {
  instgen_instance* inst = (instgen_instance*)R_ExternalPtrAddr(ptr);
  if (inst) {
    instgen_free(inst);
    R_ClearExternalPtr(ptr);
  }
}

/* The R object of a handle just made: list(N, weights, pairs, type, handle), the weights and
 * pairs reading the handle's arrays (values.c). The external pointer keeps the two vectors it
 * was made with, by which handle_of() tells that the list still holds them (R copies a vector
 * on change, so a changed list holds another one). */
static SEXP instance_object(instgen_instance* inst, const char* type) {
  SEXP ptr = PROTECT(R_MakeExternalPtr(inst, Rf_install("instgen_instance"), R_NilValue));
  R_RegisterCFinalizerEx(ptr, free_handle, TRUE);
  int n = 0;
  check(instgen_size(inst, &n));
  static const char* fields[] = {"N", "weights", "pairs", "type", "handle"};
  SEXP obj = PROTECT(named_list(fields, 5));
  SET_VECTOR_ELT(obj, 0, Rf_ScalarInteger(n));
  SET_VECTOR_ELT(obj, 1, instgen_r_values(ptr, 0));
  SET_VECTOR_ELT(obj, 2, instgen_r_values(ptr, 1));
  SET_VECTOR_ELT(obj, 3, type ? Rf_mkString(type) : Rf_ScalarString(NA_STRING));
  SET_VECTOR_ELT(obj, 4, ptr);
  SEXP kept = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(kept, 0, VECTOR_ELT(obj, 1));
  SET_VECTOR_ELT(kept, 1, VECTOR_ELT(obj, 2));
  R_SetExternalPtrProtected(ptr, kept);
  Rf_setAttrib(obj, R_ClassSymbol, Rf_mkString("instgen_instance"));
  UNPROTECT(3);
  return obj;
}

/* The handle behind an instance object, or NULL when it has none that holds its values: it was
 * restored from a file (saveRDS), its vectors were changed, or it was made by hand. */
static const instgen_instance* handle_of(SEXP obj) {
  if (TYPEOF(obj) != VECSXP || XLENGTH(obj) < 5) return NULL;
  SEXP ptr = VECTOR_ELT(obj, 4);
  if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != Rf_install("instgen_instance"))
    return NULL;
  SEXP kept = R_ExternalPtrProtected(ptr);
  if (TYPEOF(kept) != VECSXP || XLENGTH(kept) != 2 || VECTOR_ELT(kept, 0) != VECTOR_ELT(obj, 1) ||
      VECTOR_ELT(kept, 1) != VECTOR_ELT(obj, 2))
    return NULL;
  return (const instgen_instance*)R_ExternalPtrAddr(ptr);
}

SEXP instgen_r_has_handle(SEXP obj) { return Rf_ScalarLogical(handle_of(obj) != NULL); }

static const instgen_instance* require_handle(SEXP obj) {
  const instgen_instance* inst = handle_of(obj);
  if (!inst)
    Rf_error(
        "this instance holds no values of the library's own (it was changed, restored from a "
        "file or made by hand): generate() or load() it again");
  return inst;
}

SEXP instgen_r_generate(SEXP type, SEXP n, SEXP instance, SEXP seed, SEXP exact, SEXP threads) {
  instgen_instance* inst = NULL;
  check(instgen_generate(CHAR(STRING_ELT(type, 0)), int_arg(n), int_arg(instance), seed_arg(seed),
                         Rf_asLogical(exact) ? INSTGEN_VALUES_EXACT : INSTGEN_VALUES_FILE,
                         threads_arg(threads), &inst));
  return instance_object(inst, CHAR(STRING_ELT(type, 0)));
}

/* The type a loaded file's name says, if it is an instance name. */
static const char* type_of_name(const char* name) {
  const char* type = NULL;
  if (name && instgen_parse_name(name, &type, NULL, NULL, NULL, NULL) == INSTGEN_OK) return type;
  return NULL;
}

SEXP instgen_r_load(SEXP path, SEXP threads) {
  const char* p = path_string(path);
  instgen_instance* inst = NULL;
  check(instgen_load(p, threads_arg(threads), &inst));
  return instance_object(inst, type_of_name(p));
}

SEXP instgen_r_load_raw(SEXP bytes, SEXP name, SEXP threads) {
  const char* nm = opt_string(name);
  instgen_instance* inst = NULL;
  check(instgen_load_buffer(RAW(bytes), (size_t)XLENGTH(bytes), nm, threads_arg(threads), &inst));
  return instance_object(inst, type_of_name(nm));
}

SEXP instgen_r_matrix(SEXP obj, SEXP threads) {
  const instgen_instance* inst = require_handle(obj);
  int n = 0;
  check(instgen_size(inst, &n));
  /* Row by row or column by column: the same, the matrix being symmetric. */
  SEXP m = PROTECT(Rf_allocMatrix(REALSXP, n, n));
  check(instgen_matrix(inst, REAL(m), (size_t)n * (size_t)n, threads_arg(threads)));
  UNPROTECT(1);
  return m;
}

SEXP instgen_r_pair(SEXP obj, SEXP i, SEXP j) {
  double value = 0;
  check(instgen_pair(require_handle(obj), int_arg(i), int_arg(j), &value));
  return Rf_ScalarReal(value);
}

SEXP instgen_r_write(SEXP obj, SEXP type, SEXP path, SEXP eol, SEXP codec, SEXP level) {
  check(instgen_write(
      require_handle(obj), CHAR(STRING_ELT(type, 0)), path_string(path), CHAR(STRING_ELT(eol, 0)),
      CHAR(STRING_ELT(codec, 0)),
      Rf_asInteger(level) == NA_INTEGER ? INSTGEN_DEFAULT_LEVEL : Rf_asInteger(level)));
  return R_NilValue;
}

/* ---- Verify ----------------------------------------------------------------------------- */

static const char* verdict_name(instgen_verdict_kind kind) {
  switch (kind) {
    case INSTGEN_VERDICT_OK:
      return "ok";
    case INSTGEN_VERDICT_DIFFERS:
      return "differs";
    case INSTGEN_VERDICT_TRUNCATED:
      return "truncated";
    case INSTGEN_VERDICT_REPEATED:
      return "repeated";
    case INSTGEN_VERDICT_UNREADABLE:
      return "unreadable";
  }
  return "unknown";
}

static void free_verdict(SEXP ptr) {
  instgen_verdict_free((instgen_verdict*)R_ExternalPtrAddr(ptr));
  R_ClearExternalPtr(ptr);
}

SEXP instgen_r_verify(SEXP path, SEXP type, SEXP n, SEXP instance, SEXP seed, SEXP eol,
                      SEXP threads) {
  instgen_verdict* verdict = NULL;
  const double s = Rf_asReal(seed);
  check(instgen_verify(path_string(path), opt_string(type), int_arg(n), int_arg(instance),
                       ISNAN(s) ? -1 : (int64_t)s, opt_string(eol), threads_arg(threads),
                       &verdict));
  SEXP held = PROTECT(R_MakeExternalPtr(verdict, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(held, free_verdict, TRUE);
  instgen_verdict_kind kind = INSTGEN_VERDICT_OK;
  uint64_t line = 0;
  int copies = 0, system_error = 0;
  const char* message = NULL;
  check(instgen_verdict_get(verdict, &kind, &line, &copies, &system_error, &message));
  static const char* fields[] = {"kind", "line", "copies", "errno", "message"};
  SEXP out = PROTECT(named_list(fields, 5));
  SET_VECTOR_ELT(out, 0, Rf_mkString(verdict_name(kind)));
  SET_VECTOR_ELT(out, 1, Rf_ScalarReal((double)line));
  SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(copies));
  SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(system_error));
  SET_VECTOR_ELT(out, 4, scalar_utf8(message));
  free_verdict(held);
  UNPROTECT(2);
  return out;
}

/* ---- Figures ---------------------------------------------------------------------------- */

static SEXP value_stats(const instgen_value_stats* v) {
  static const char* fields[] = {"count", "sum",      "min",  "max",     "mean",
                                 "std",   "negative", "zero", "positive"};
  SEXP out = PROTECT(named_list(fields, 9));
  /* Counts and hundredths as doubles: exact up to 2^53, far beyond any instance's. */
  const double values[] = {(double)v->count,    (double)v->sum,  (double)v->min,
                           (double)v->max,      v->mean,         v->std,
                           (double)v->negative, (double)v->zero, (double)v->positive};
  for (int i = 0; i < 9; ++i) SET_VECTOR_ELT(out, i, Rf_ScalarReal(values[i]));
  UNPROTECT(1);
  return out;
}

static SEXP stats_object(const instgen_stats* s) {
  static const char* fields[] = {"N", "weights", "pairs"};
  SEXP out = PROTECT(named_list(fields, 3));
  SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(s->n));
  SET_VECTOR_ELT(out, 1, value_stats(&s->weights));
  SET_VECTOR_ELT(out, 2, value_stats(&s->pairs));
  UNPROTECT(1);
  return out;
}

SEXP instgen_r_stats_of(SEXP obj) {
  instgen_stats s;
  check(instgen_stats_of(require_handle(obj), &s));
  return stats_object(&s);
}

SEXP instgen_r_stats_generated(SEXP type, SEXP n, SEXP instance, SEXP seed) {
  instgen_stats s;
  check(instgen_stats_generated(CHAR(STRING_ELT(type, 0)), int_arg(n), int_arg(instance),
                                seed_arg(seed), &s));
  return stats_object(&s);
}

/* ---- Names, the canonical list, the library --------------------------------------------- */

SEXP instgen_r_canonical(void) {
  const size_t count = instgen_canonical_count();
  static const char* fields[] = {"name", "bytes", "sha256"};
  SEXP out = PROTECT(named_list(fields, 3));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, (R_xlen_t)count));
  SEXP bytes = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)count));
  SEXP sums = PROTECT(Rf_allocVector(STRSXP, (R_xlen_t)count));
  for (size_t i = 0; i < count; ++i) {
    const char* name = NULL;
    const char* sha = NULL;
    uint64_t size = 0;
    check(instgen_canonical_file(i, &name, &size, &sha));
    SET_STRING_ELT(names, (R_xlen_t)i, Rf_mkChar(name));
    REAL(bytes)[i] = (double)size;
    SET_STRING_ELT(sums, (R_xlen_t)i, Rf_mkChar(sha));
  }
  SET_VECTOR_ELT(out, 0, names);
  SET_VECTOR_ELT(out, 1, bytes);
  SET_VECTOR_ELT(out, 2, sums);
  UNPROTECT(4);
  return out;
}

SEXP instgen_r_file_name(SEXP type, SEXP n, SEXP instance, SEXP seed, SEXP codec) {
  char buf[256];
  size_t needed = 0;
  check(instgen_file_name(CHAR(STRING_ELT(type, 0)), int_arg(n), int_arg(instance), seed_arg(seed),
                          CHAR(STRING_ELT(codec, 0)), buf, sizeof buf, &needed));
  return Rf_mkString(buf);
}

SEXP instgen_r_parse_name(SEXP path) {
  const char* type = NULL;
  const char* codec = NULL;
  int n = 0, instance = 0;
  uint32_t seed = 0;
  check(instgen_parse_name(path_string(path), &type, &n, &instance, &seed, &codec));
  static const char* fields[] = {"type", "n", "instance", "seed", "codec"};
  SEXP out = PROTECT(named_list(fields, 5));
  SET_VECTOR_ELT(out, 0, Rf_mkString(type));
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(n));
  SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(instance));
  SET_VECTOR_ELT(out, 3, Rf_ScalarReal((double)seed));
  SET_VECTOR_ELT(out, 4, Rf_mkString(codec));
  UNPROTECT(1);
  return out;
}

SEXP instgen_r_library(void) {
  int min_n = 0, max_n = 0, max_instance = 0;
  check(instgen_limits(&min_n, &max_n, &max_instance));
  const size_t count = instgen_type_count();
  SEXP types = PROTECT(Rf_allocVector(STRSXP, (R_xlen_t)count));
  for (size_t i = 0; i < count; ++i)
    SET_STRING_ELT(types, (R_xlen_t)i, Rf_mkChar(instgen_type_tag(i)));
  static const char* fields[] = {"version", "min_n", "max_n", "max_instance", "types"};
  SEXP out = PROTECT(named_list(fields, 5));
  SET_VECTOR_ELT(out, 0, Rf_mkString(instgen_version()));
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(min_n));
  SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(max_n));
  SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(max_instance));
  SET_VECTOR_ELT(out, 4, types);
  UNPROTECT(2);
  return out;
}
