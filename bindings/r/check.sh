#!/usr/bin/env bash
# Builds the R package from SOURCE_DIR and checks it (R CMD build, then R CMD check
# --no-manual) in WORK_DIR, which it empties first: the tarball, the check's folder, the
# library it installs into (R_LIBS_USER) and the temporary files all stay there. Fails on
# any ERROR or WARNING of the check; prints the check's log, and the tests' output when
# they fail. The library to build against comes from the environment (INSTGEN_INCLUDE_DIR,
# INSTGEN_LIB_DIR; see configure). Then the R blocks of the R page (docs/r.md, beside
# SOURCE_DIR's checkout) run as written, in a folder of their own, with the package the check
# installed.
# Usage: check.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=${1:?usage: check.sh SOURCE_DIR WORK_DIR}
work=${2:?usage: check.sh SOURCE_DIR WORK_DIR}
rm -rf "$work"
mkdir -p "$work/library" "$work/tmp"
cd "$work"
export TMPDIR=$work/tmp R_LIBS_USER=$work/library
# The check would ask a time server whether the files' dates lie in the future; there is no
# network here, and it says so in a NOTE.
export _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE
R=${R:-/usr/bin/R}
"$R" CMD build --no-manual --no-build-vignettes "$source_dir"
tarball=$(ls instgen_*.tar.gz)
status=0
"$R" CMD check --no-manual "$tarball" || status=$?
log=instgen.Rcheck/00check.log
if [ -f instgen.Rcheck/tests/tinytest.Rout.fail ]; then
  cat instgen.Rcheck/tests/tinytest.Rout.fail
elif [ -f instgen.Rcheck/tests/tinytest.Rout ]; then
  # Which test files ran, and what they skipped.
  grep -E '^test_|exit|skipped|All ok' instgen.Rcheck/tests/tinytest.Rout || true
fi
[ -f "$log" ] || exit 1
if grep -qE '\.\.\. (ERROR|WARNING)$|^\* checking .*\.\.\. (ERROR|WARNING)' "$log" || [ "$status" -ne 0 ]; then
  echo "R CMD check: errors or warnings (above, and in $work/$log)" >&2
  exit 1
fi
grep -A3 'NOTE$' "$log" || true
tail -1 "$log"

page=$source_dir/../../docs/r.md
if [ -f "$page" ]; then
  mkdir -p "$work/page"
  awk '/^```r$/ {block = 1; next} /^```/ {block = 0} block' "$page" >"$work/page/blocks.R"
  (cd "$work/page" && R_LIBS=$work/instgen.Rcheck "${R}script" --vanilla -e 'source("blocks.R", echo = TRUE)') ||
    { echo "docs/r.md: its R blocks fail as written" >&2; exit 1; }
  echo "docs/r.md: $(grep -c . "$work/page/blocks.R") lines of R run as written"
fi
