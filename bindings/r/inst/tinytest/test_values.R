# The values, generated and loaded from a file this package wrote, against the digests the
# C++ library's own test program prints for the same instances.
source("helpers.R")
value_digest <- tool("INSTGEN_VALUE_DIGEST")
if (is.null(value_digest)) exit_file("INSTGEN_VALUE_DIGEST is not set: the build's R test gives it")
if (!has_digest) exit_file("the digest package is not installed")

cases <- list(list(type = "I", n = 3000, instance = 1), list(type = "IV", n = 5000, instance = 10))
for (case in cases) {
  lines <- system2(value_digest, c(case$type, case$n, case$instance), stdout = TRUE)
  expected <- setNames(sub("^[a-z]+ ", "", lines), sub(" .*$", "", lines))
  generated <- generate(case$type, case$n, case$instance, threads = 2)
  path <- scratch(file_name(case$type, case$n, case$instance))
  write_instance(generated, path)
  loaded <- load(path, threads = 2)
  unlink(path)
  for (how in c("generated", "loaded")) {
    inst <- if (how == "generated") generated else loaded
    label <- sprintf("%s_%d_%d %s", case$type, case$n, case$instance, how)
    expect_equal(inst$N, as.integer(case$n), info = label)
    expect_equal(sha256_doubles(inst$weights), expected[["weights"]], info = paste(label, "weights"))
    expect_equal(sha256_doubles(inst$pairs), expected[["pairs"]], info = paste(label, "pairs"))
  }
  expect_equal(loaded$type, case$type)
}
