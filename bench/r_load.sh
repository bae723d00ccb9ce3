#!/usr/bin/env bash
# Loading I_5000_1.txt through the R package against the C++ library's load(), side by side:
# the rounds interleaved (C++, R, C++, R ...), each in a process of its own and timed inside
# it around the load call alone (load_bench --time; instgen::load() in Rscript once the
# package's namespace is loaded, so that loading the library is in neither), reported as
# medians and their ratio. The R vectors read the library's arrays; the sum the R round
# prints reads every value.
#
# Usage: bench/r_load.sh [-B BUILD] [-d DIR] [-R ROUNDS]
#   -B BUILD   a build folder with the shared library, the instgen command and load_bench
#              (configured with -DINSTGEN_BENCH=ON; default <repo>/build)
#   -d DIR     where the file and the package's install go (a new folder, removed afterwards;
#              default: the system's temporary folder)
#   -R ROUNDS  rounds of each (default 7)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
dir=${TMPDIR:-/tmp}
rounds=7
while getopts "B:d:R:" opt; do
  case $opt in
    B) build=$(cd "$OPTARG" && pwd) ;;
    d) dir=$OPTARG ;;
    R) rounds=$OPTARG ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done
library_dir=$(dirname "$(ls "$build"/lib/libinstgen.so* | head -1)")
for f in "$build/bin/instgen" "$build/bin/load_bench"; do
  [ -x "$f" ] || { echo "r_load.sh: no $f (configure with -DINSTGEN_BENCH=ON and build)" >&2; exit 1; }
done
work=$(mktemp -d "$dir/instgen-rbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The package, built from a copy (R CMD build) and installed into the work folder.
export INSTGEN_INCLUDE_DIR=$repo/include:$build/lib/include INSTGEN_LIB_DIR=$library_dir
export LD_LIBRARY_PATH=$library_dir R_LIBS_USER=$work/rlib TMPDIR=$work
mkdir -p "$work/rlib"
(cd "$work" && /usr/bin/R CMD build --no-manual "$repo/bindings/r" >/dev/null &&
  /usr/bin/R CMD INSTALL -l "$work/rlib" instgen_*.tar.gz >/dev/null)

"$build/bin/instgen" generate --type I --n 5000 --instances 1 --no-progress --out "$work"
file=$work/I_5000_1.txt
# shellcheck disable=SC2016  # R code, not the shell's
r_load='loadNamespace("instgen"); t <- Sys.time(); x <- instgen::load(commandArgs(TRUE)[1]); cat(sprintf("%.4f\n", as.double(Sys.time() - t, units = "secs")), file = stderr()); cat(x$N, sum(x$weights) + sum(x$pairs), "\n")'
cxx=()
r=()
for ((k = 0; k < rounds; ++k)); do
  cxx+=("$("$build/bin/load_bench" --time "$file" 2>&1 >/dev/null)")
  r+=("$(/usr/bin/Rscript -e "$r_load" "$file" 2>&1 >/dev/null)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
m_cxx=$(median "${cxx[@]}")
m_r=$(median "${r[@]}")
echo "load of I_5000_1.txt, median of $rounds rounds each, interleaved:"
echo "  C++ instgen::load()   ${m_cxx} s   (${cxx[*]})"
echo "  R   instgen::load()   ${m_r} s   (${r[*]})"
awk -v a="$m_r" -v b="$m_cxx" 'BEGIN {r = a / b; printf "  R / C++              %.2f   (target <= 2.00: %s)\n", r, r <= 2 ? "met" : "not met"}'
