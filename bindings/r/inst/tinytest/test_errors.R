# Failures as instgen_error conditions carrying the library's status, message and fields.
source("helpers.R")
caught <- function(expr) tryCatch({ expr; NULL }, instgen_error = function(e) e)
limits <- library_info()
missing <- scratch(file.path("no such folder", "I_3000_1.txt"))
not_instance <- scratch("notes.txt")
writeLines(c("these are", "notes"), not_instance)
cases <- list(
  list(what = "an unknown type", expr = quote(generate("V", 100, 1)), status = "INSTGEN_E_INVALID"),
  list(what = "N above the range", expr = quote(generate("I", limits$max_n + 1, 1)), status = "INSTGEN_E_INVALID"),
  list(what = "N below the range", expr = quote(generate("I", limits$min_n - 1, 1)), status = "INSTGEN_E_INVALID"),
  list(what = "an instance past the last", expr = quote(generate("I", 100, limits$max_instance + 1)),
       status = "INSTGEN_E_INVALID"),
  list(what = "a missing file", expr = quote(load(missing)), status = "INSTGEN_E_IO", path = missing, errno = 2L),
  list(what = "a file that is not an instance", expr = quote(load(not_instance)), status = "INSTGEN_E_FORMAT",
       path = not_instance, line = 1),
  list(what = "bytes that are not an instance", expr = quote(load(charToRaw("12\r\n1 x\r\n"), name = "mem.txt")),
       status = "INSTGEN_E_FORMAT", path = "mem.txt", line = 2),
  list(what = "an unknown codec", expr = quote(write_instance(generate("I", 30, 1), scratch("x.txt"), compress = "xz")),
       status = "INSTGEN_E_INVALID"),
  list(what = "an unknown line end", expr = quote(write_instance(generate("I", 30, 1), scratch("x.txt"), eol = "cr")),
       status = "INSTGEN_E_INVALID"),
  list(what = "verify without an instance name", expr = quote(verify(not_instance)), status = "INSTGEN_E_INVALID",
       path = not_instance),
  list(what = "a name that is not one", expr = quote(parse_name("I_3000.txt")), status = "INSTGEN_E_INVALID",
       path = "I_3000.txt"))
for (case in cases) {
  e <- caught(eval(case$expr))
  expect_true(inherits(e, "instgen_error") && inherits(e, "error"), info = case$what)
  if (is.null(e)) next
  expect_equal(e$status, case$status, info = case$what)
  expect_true(nzchar(e$reason), info = case$what)
  expect_equal(e$path, if (is.null(case$path)) "" else case$path, info = case$what)
  expect_equal(e$line, if (is.null(case$line)) 0 else case$line, info = case$what)
  if (!is.null(case$errno)) expect_equal(e$errno, case$errno, info = case$what)
  # The whole message, as the library's exception says it.
  whole <- if (nzchar(e$path) && e$line > 0) sprintf("%s: line %.0f: %s", e$path, e$line, e$reason)
           else if (nzchar(e$path)) sprintf("%s: %s", e$path, e$reason) else e$reason
  expect_equal(conditionMessage(e), whole, info = case$what)
}
unlink(c(not_instance, scratch("x.txt")))

# Arguments of the wrong shape are R's errors, before the library is called.
for (expr in list(quote(generate(c("I", "II"), 100, 1)), quote(generate("I", 100.5, 1)),
                  quote(generate("I", 100, 1, seed = -1)), quote(generate("I", 100, 1, threads = -1)),
                  quote(load(42)))) {
  e <- tryCatch({ eval(expr); NULL }, error = function(e) e)
  expect_true(inherits(e, "error") && !inherits(e, "instgen_error"), info = deparse(expr))
}
