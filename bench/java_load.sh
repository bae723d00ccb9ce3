#!/usr/bin/env bash
# Loading I_5000_1.txt through the Java binding against the C++ load() in the same run
# (bench/JavaLoad.java; medians of the rounds and their ratios to the C++ load). Needs a build
# with the Java binding and INSTGEN_BENCH=ON (load_bench).
#
# Usage: bench/java_load.sh [-B BUILD] [-R ROUNDS] [-d DIR]
#   -B BUILD  the build directory (default <repo>/build)
#   -R ROUNDS rounds (default 7)
#   -d DIR    where I_5000_1.txt is written (default: a new folder under BUILD, removed after)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
rounds=7
work=""
while getopts "B:R:d:h" opt; do
  case $opt in
    B) build=$(realpath "$OPTARG") ;;
    R) rounds=$OPTARG ;;
    d) work=$OPTARG ;;
    *) sed -n '2,9p' "$0" >&2; exit 2 ;;
  esac
done
jar=$build/bindings/java/instgen.jar
for f in "$build/bin/instgen" "$build/bin/load_bench" "$jar" /usr/share/java/jna.jar; do
  [[ -e $f ]] || { echo "java_load.sh: no $f (configure with -DINSTGEN_BENCH=ON and the Java binding)" >&2; exit 1; }
done
if [[ -z $work ]]; then
  work=$(mktemp -d "$build/java_load.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
file=$work/I_5000_1.txt
[[ -f $file ]] || "$build/bin/instgen" generate -t I -n 5000 -i 1 -o "$work" --no-progress
/usr/bin/java -Djna.library.path="$build/lib" -cp "$jar:/usr/share/java/jna.jar" \
  "$root/bench/JavaLoad.java" "$build/bin/load_bench" "$file" "$rounds"
