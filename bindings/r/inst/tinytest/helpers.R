# What the test files share: the build's programs, given by the ctest test's environment, and a
# SHA-256 of bytes. A test file that needs what is missing ends with the reason.
tool <- function(var) {
  path <- Sys.getenv(var)
  if (nzchar(path) && file.exists(path)) path else NULL
}
has_digest <- requireNamespace("digest", quietly = TRUE)
sha256_raw <- function(bytes) digest::digest(bytes, algo = "sha256", serialize = FALSE)
sha256_file <- function(path) digest::digest(file = path, algo = "sha256")
# The bytes of doubles as they lie in the library's memory (little-endian here).
sha256_doubles <- function(x) sha256_raw(writeBin(x, raw(), endian = "little"))
scratch <- function(name) file.path(tempdir(), name)
