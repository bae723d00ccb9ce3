# Files written through the package: the canonical bytes, every codec and line end read back,
# and damaged copies judged as the instgen command judges them.
source("helpers.R")
if (!has_digest) exit_file("the digest package is not installed")

# The canonical file's SHA-256 and size, from the library's own list.
path <- scratch("I_3000_1.txt")
write_instance(generate("I", 3000, 1, threads = 2), path)
row <- canonical()[canonical()$name == "I_3000_1.txt", ]
expect_equal(nrow(row), 1L)
expect_equal(file.size(path), row$bytes)
expect_equal(sha256_file(path), row$sha256)
unlink(path)

# Every type, codec and line end, read back from the path and from the file's bytes, holds the
# values it was written from; a CR LF file is one byte per line longer than its LF twin.
n <- 40
lines <- 1 + n + n * (n - 1) / 2
for (type in library_info()$types) {
  inst <- generate(type, n, 2, threads = 2)
  sizes <- c()
  for (codec in c("none", "gz", "zst")) for (eol in c("crlf", "lf")) {
    name <- file_name(type, n, 2, compress = codec)
    path <- scratch(name)
    label <- paste(type, codec, eol)
    write_instance(inst, path, eol = eol, compress = codec)
    expect_equal(parse_name(name)$codec, codec, info = label)
    back <- load(path, threads = 2)
    bytes <- readBin(path, "raw", file.size(path))
    from_bytes <- load(bytes, name = name)
    for (got in list(back, from_bytes)) {
      expect_identical(got$weights, inst$weights, info = label)
      expect_identical(got$pairs, inst$pairs, info = label)
      expect_identical(got$type, type, info = label)
    }
    expect_equal(verify(path)$kind, "ok", info = label)
    if (codec == "none") sizes[eol] <- length(bytes)
    unlink(path)
  }
  expect_equal(sizes[["crlf"]] - sizes[["lf"]], lines, info = type)
}

# Unrounded values are not the file's, and are written as the same file.
exact <- generate("I", n, 5, values = "exact")
rounded <- generate("I", n, 5)
expect_false(identical(exact$pairs, rounded$pairs))
expect_equal(exact$pairs, rounded$pairs, tolerance = 0.01)
path <- scratch(file_name("I", n, 5))
write_instance(exact, path)
expect_identical(load(path)$pairs, rounded$pairs)
unlink(path)

# Damaged copies: verify() gives the line and the message `instgen verify` prints.
instgen <- tool("INSTGEN_BIN")
if (is.null(instgen)) exit_file("INSTGEN_BIN is not set: the build's R test gives it")
name <- "II_50_3.txt"
path <- scratch(name)
write_instance(generate("II", 50, 3), path)
good <- readBin(path, "raw", file.size(path))
other <- function(b) if (b >= charToRaw("0") && b <= charToRaw("8")) as.raw(as.integer(b) + 1L) else charToRaw("x")
at <- c(first = 1L, weights = 60L, middle = length(good) %/% 2L, last_field = length(good) - 3L)
damages <- list(
  intact = function(b) b,
  first_changed = function(b) { b[at[["first"]]] <- other(b[at[["first"]]]); b },
  weight_changed = function(b) { b[at[["weights"]]] <- other(b[at[["weights"]]]); b },
  middle_changed = function(b) { b[at[["middle"]]] <- other(b[at[["middle"]]]); b },
  last_changed = function(b) { b[at[["last_field"]]] <- other(b[at[["last_field"]]]); b },
  byte_removed = function(b) b[-at[["middle"]]],
  truncated = function(b) b[seq_len(at[["middle"]])],
  copied_twice = function(b) c(b, b))
for (damage in names(damages)) {
  writeBin(damages[[damage]](good), path)
  got <- verify(path)
  said <- suppressWarnings(system2(instgen, c("verify", path), stdout = TRUE, stderr = TRUE))
  said <- said[startsWith(said, paste0(path, ": "))]
  expect_equal(length(said), 1L, info = damage)
  expect_equal(got$message, sub(paste0(path, ": "), "", said[1], fixed = TRUE), info = damage)
  line <- regmatches(got$message, regexpr("(?<=line )[0-9]+", got$message, perl = TRUE))
  if (damage == "intact") {
    expect_equal(got$kind, "ok")
    expect_equal(got$line, 0)
  } else {
    expect_false(got$kind == "ok", info = damage)
    if (length(line)) expect_equal(got$line, as.numeric(line), info = damage)
  }
}
unlink(path)
