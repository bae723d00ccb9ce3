# The package's R functions: each checks the shape of its arguments (a scalar of the right
# kind), then calls the C interface through src/instgen_r.c, which checks their values (a type
# name, N's range, a codec) and raises an `instgen_error` with the library's message.

scalar_string <- function(x, what, na_ok = FALSE) {
  if (is.null(x) && na_ok) return(NA_character_)
  if (!is.character(x) || length(x) != 1L || (is.na(x) && !na_ok))
    stop(sprintf("%s must be a single string", what), call. = FALSE)
  enc2utf8(x)
}

scalar_count <- function(x, what) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != trunc(x) || abs(x) > .Machine$integer.max)
    stop(sprintf("%s must be a single whole number", what), call. = FALSE)
  as.integer(x)
}

threads_arg <- function(x) {
  x <- scalar_count(x, "threads")
  if (x < 0L) stop("threads must be 0 (one per core) or more", call. = FALSE)
  x
}

# Seeds run to 2^32 - 1, past R's integers: passed as doubles.
scalar_seed <- function(x, what = "seed") {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != trunc(x) || x < 0 || x > 4294967295)
    stop(sprintf("%s must be a whole number from 0 to 2^32 - 1", what), call. = FALSE)
  as.double(x)
}

path_arg <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path))
    stop("path must be a single string", call. = FALSE)
  enc2native(path.expand(path))
}

generate <- function(type, n, instance, seed = n, values = c("file", "exact"), threads = 0L) {
  values <- match.arg(values)
  .Call(instgen_r_generate, scalar_string(type, "type"), scalar_count(n, "n"),
        scalar_count(instance, "instance"), scalar_seed(seed), values == "exact",
        threads_arg(threads))
}

load <- function(path, threads = 0L, name = NULL) {
  threads <- threads_arg(threads)
  if (is.raw(path))
    return(.Call(instgen_r_load_raw, path, scalar_string(name, "name", na_ok = TRUE), threads))
  .Call(instgen_r_load, path_arg(path), threads)
}

verify <- function(path, type = NULL, n = NULL, instance = NULL, seed = NULL, eol = NULL,
                   threads = 0L) {
  .Call(instgen_r_verify, path_arg(path), scalar_string(type, "type", na_ok = TRUE),
        if (is.null(n)) 0L else scalar_count(n, "n"),
        if (is.null(instance)) 0L else scalar_count(instance, "instance"),
        if (is.null(seed)) NA_real_ else scalar_seed(seed),
        scalar_string(eol, "eol", na_ok = TRUE), threads_arg(threads))
}

stats <- function(x, n, instance, seed = n) {
  if (inherits(x, "instgen_instance")) return(.Call(instgen_r_stats_of, x))
  .Call(instgen_r_stats_generated, scalar_string(x, "type"), scalar_count(n, "n"),
        scalar_count(instance, "instance"), scalar_seed(seed))
}

write_instance <- function(inst, path, eol = "crlf", compress = "none", type = inst$type,
                           level = NULL) {
  if (!inherits(inst, "instgen_instance"))
    stop("inst must be an instance from generate() or load()", call. = FALSE)
  if (is.null(type) || is.na(type))
    stop("the instance's type is not known (its file's name is not an instance name): give type",
         call. = FALSE)
  invisible(.Call(instgen_r_write, inst, scalar_string(type, "type"), path_arg(path),
                  scalar_string(eol, "eol"), scalar_string(compress, "compress"),
                  if (is.null(level)) NA_integer_ else scalar_count(level, "level")))
}

# Items are numbered from 1 here, as R numbers everything.
pair <- function(inst, i, j) {
  .Call(instgen_r_pair, inst, scalar_count(i, "i") - 1L, scalar_count(j, "j") - 1L)
}

as.matrix.instgen_instance <- function(x, threads = 0L, ...) {
  if (.Call(instgen_r_has_handle, x)) return(.Call(instgen_r_matrix, x, threads_arg(threads)))
  # Restored from a file or changed: from the pairs it holds. The upper triangle row by row is
  # the lower one column by column, which is the order R fills it in.
  m <- matrix(0, x$N, x$N)
  m[lower.tri(m)] <- x$pairs
  m[upper.tri(m)] <- t(m)[upper.tri(m)]
  m
}

print.instgen_instance <- function(x, ...) {
  cat(sprintf("<instgen instance: type %s, N = %d, %d weights, %.0f pairs>\n",
              if (is.na(x$type)) "unknown" else x$type, x$N, length(x$weights), length(x$pairs)))
  invisible(x)
}

canonical <- function() {
  files <- .Call(instgen_r_canonical)
  data.frame(name = files$name, bytes = files$bytes, sha256 = files$sha256, stringsAsFactors = FALSE)
}

file_name <- function(type, n, instance, seed = n, compress = "none") {
  .Call(instgen_r_file_name, scalar_string(type, "type"), scalar_count(n, "n"),
        scalar_count(instance, "instance"), scalar_seed(seed), scalar_string(compress, "compress"))
}

parse_name <- function(path) .Call(instgen_r_parse_name, path_arg(path))

library_info <- function() .Call(instgen_r_library)
