#!/usr/bin/env bash
# Builds the programs and writes the canonical instance files into DIR (default: instances/).
# The programs append, so they run in a fresh staging folder and their files are then moved
# over any earlier ones: a second run leaves the same files, never doubled ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-instances}
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
mapfile -t programs < <("$root/scripts/programs.sh")
cmake --build "$root/build" -j "$("$root/scripts/jobs.sh")" --target "${programs[@]}" >/dev/null
mkdir -p "$out"
stage=$(mktemp -d "$out/.partial.XXXXXX")
trap 'rm -rf "$stage"' EXIT
for p in "${programs[@]}"; do
  (cd "$stage" && "$root/build/bin/$p")
done
count=$(find "$stage" -name '*.txt' | wc -l)
mv -f "$stage"/*.txt "$out"/
echo "wrote $count files to $out/" >&2
