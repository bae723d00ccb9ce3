#!/usr/bin/env bash
# The npm package's WebAssembly against the native command, side by side on one core:
# generating I_5000_1's text (to nowhere) and verifying the file, each the best of a few runs,
# with the module's memory after each (a streamed run holds only a few chunks: it should stay
# well under 128 MB). WebAssembly is timed in a new process (cold: its code still being
# compiled) and again in the same one (warm). Targets: WebAssembly at most 3x the native time.
# Usage: bench/wasm_bench.sh [BUILD [RUNS]]   (BUILD: a native build whose `npm` target was made)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
instgen=$build/bin/instgen
pkg=$build/wasm/build/js/package
[ -x "$instgen" ] || { echo "wasm_bench: no $instgen: build first" >&2; exit 1; }
[ -f "$pkg/node.js" ] || { echo "wasm_bench: no package in $pkg: cmake --build $build --target npm" >&2; exit 1; }
# The first core this process may run on.
core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
type=I n=5000 tt=1
file=$tmp/${type}_${n}_${tt}.txt
"$instgen" generate -t $type -n $n -i $tt -o "$tmp" --no-progress >/dev/null

now() { date +%s.%N; }
best() { sort -g | head -n 1; }
native_time() {
  local t0 t1
  t0=$(now)
  taskset -c "$core" "$@" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
wasm_run() { taskset -c "$core" node "$here/wasm_bench.mjs" "$pkg" "$@"; }
field() { sed -n "s/.*\"$1\":\([^,}]*\).*/\1/p"; }

printf '%-24s %10s %10s %7s %10s %7s %14s\n' "${type}_${n}_${tt} on core $core" native "wasm cold" ratio \
  "wasm warm" ratio "wasm memory"
for task in text verify; do
  native=() cold=() warm=() mem=0
  for _ in $(seq "$runs"); do
    if [ $task = text ]; then
      native+=("$(native_time "$instgen" generate -t $type -n $n -i $tt -j 1 -o - --no-progress)")
      out=$(wasm_run text $type $n $tt)
    else
      native+=("$(native_time "$instgen" verify -j 1 "$file")")
      out=$(wasm_run verify "$file")
      echo "$out" | grep -q '"result":"OK"' || { echo "wasm_bench: verify said $out" >&2; exit 1; }
    fi
    cold+=("$(echo "$out" | field cold)")
    warm+=("$(echo "$out" | field warm)")
    mem=$(echo "$out" | field memory)
  done
  nb=$(printf '%s\n' "${native[@]}" | best)
  cb=$(printf '%s\n' "${cold[@]}" | best)
  wb=$(printf '%s\n' "${warm[@]}" | best)
  printf '%-24s %9.3fs %9.3fs %6.2fx %9.3fs %6.2fx %11.1f MB\n' "$task" "$nb" "$cb" "$(echo "$cb / $nb" | bc -l)" \
    "$wb" "$(echo "$wb / $nb" | bc -l)" "$(echo "$mem / 1048576" | bc -l)"
done
