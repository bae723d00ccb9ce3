# The instance object: its matrix, pairs, figures, names, and what becomes of it when copied.
source("helpers.R")
n <- 30
inst <- generate("III", n, 4, threads = 2)
m <- as.matrix(inst, threads = 2)
expect_equal(dim(m), c(n, n))
expect_identical(m, t(m))
expect_true(all(diag(m) == 0))
# The upper triangle row by row is the lower one column by column.
expect_identical(m[lower.tri(m)], inst$pairs)
for (i in seq_len(n)) for (j in seq_len(n)) if (i != j) {
  expect_identical(pair(inst, i, j), m[i, j], info = sprintf("pair(%d, %d)", i, j))
}

# Restored from a serialized copy, the object has no handle; its matrix comes from its pairs,
# and what needs the library's values refuses.
restored <- unserialize(serialize(inst, NULL))
expect_identical(as.matrix(restored), m)
expect_error(write_instance(restored, scratch("III_30_4.txt")), "generate\\(\\) or load\\(\\) it again")
changed <- inst
changed$weights[1] <- 99
expect_error(stats(changed), "generate\\(\\) or load\\(\\) it again")
expect_identical(stats(inst), stats("III", n, 4))
# The vectors read the library's arrays: a changed one is a copy, the instance is as it was.
w <- inst$weights
w[2] <- -w[2]
expect_false(identical(w, inst$weights))
expect_identical(inst$weights, generate("III", n, 4)$weights)
expect_identical(restored$weights, inst$weights)

# The figures of every type against the values themselves, in hundredths.
figures <- function(x) list(count = length(x), sum = sum(round(x * 100)), min = round(min(x) * 100),
                            max = round(max(x) * 100), negative = sum(x < 0), zero = sum(x == 0),
                            positive = sum(x > 0))
for (type in library_info()$types) {
  g <- generate(type, 60, 3, seed = 7)
  s <- stats(g)
  expect_identical(s, stats(type, 60, 3, seed = 7), info = type)
  expect_equal(s$N, 60L, info = type)
  for (set in c("weights", "pairs")) {
    expect_equal(s[[set]][names(figures(0))], lapply(figures(g[[set]]), as.numeric), info = paste(type, set))
    expect_equal(s[[set]]$mean, mean(g[[set]]), tolerance = 1e-12, info = paste(type, set))
  }
}

# Names both ways, for every canonical file and for other seeds and codecs.
for (name in canonical()$name) {
  p <- parse_name(name)
  expect_equal(p$seed, p$n, info = name)
  expect_equal(file_name(p$type, p$n, p$instance, p$seed, p$codec), name, info = name)
}
expect_equal(file_name("I", 3000, 1, seed = 42), "I_3000_1_s42.txt")
for (codec in c("none", "gz", "zst")) {
  name <- file_name("IV", 1234, 7, seed = 4294967295, compress = codec)
  expect_equal(parse_name(file.path("some", "folder", name)),
               list(type = "IV", n = 1234L, instance = 7L, seed = 4294967295, codec = codec), info = codec)
}
expect_equal(nrow(canonical()), length(unique(canonical()$name)))
expect_true(all(grepl("^[0-9a-f]{64}$", canonical()$sha256)))
