#!/usr/bin/env bash
# Loading one file through the C interface (c_load_bench, the shared library) against the C++
# load() (load_bench), side by side: ROUNDS interleaved rounds of each, the median and the
# spread of the seconds the load itself took, and their ratio. The file is I_5000_1.txt,
# written by instgen into a scratch folder unless given.
#
#   bench/c_load.sh [BUILD_DIR [ROUNDS [FILE]]]      (defaults: build, 9)
set -euo pipefail
build=${1:-build}
rounds=${2:-9}
file=${3:-}
bin=$build/bin
for p in load_bench c_load_bench instgen; do
  [ -x "$bin/$p" ] || { echo "c_load.sh: no $bin/$p (configure with -DINSTGEN_BENCH=ON, build)" >&2; exit 1; }
done
if [ -z "$file" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  "$bin/instgen" generate -t I -n 5000 -i 1 -o "$scratch" >/dev/null
  file=$scratch/I_5000_1.txt
fi
# Both read the same values: their sums agree.
[ "$("$bin/load_bench" "$file")" = "$("$bin/c_load_bench" "$file")" ] ||
  { echo "c_load.sh: the C and C++ loads read different values" >&2; exit 1; }
cat "$file" >/dev/null  # in the page cache for every round
cpp=() c=()
for ((r = 0; r < rounds; r++)); do
  cpp+=("$("$bin/load_bench" --time "$file" 2>&1 >/dev/null)")
  c+=("$("$bin/c_load_bench" --time "$file" 2>&1 >/dev/null)")
done
stats() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%.4f %.4f %.4f", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
read -r cpp_med cpp_min cpp_max <<<"$(stats "${cpp[@]}")"
read -r c_med c_min c_max <<<"$(stats "${c[@]}")"
echo "load of $(basename "$file"), $rounds rounds, median (min..max) seconds:"
echo "  C++ load()     $cpp_med ($cpp_min..$cpp_max)"
echo "  instgen_load() $c_med ($c_min..$c_max)"
awk -v a="$c_med" -v b="$cpp_med" 'BEGIN {printf "  C / C++        %.3fx\n", a / b}'
