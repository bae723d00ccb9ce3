#!/usr/bin/env bash
# The npm package's WebAssembly against the native command, side by side on one core:
# generating I_5000_1's text (to nowhere) and verifying the file (through a FileHandle, as
# docs/npm.md tells Node users to; the row `stream` through Node's stream), rounds interleaved, each the
# median of the rounds with their spread (lowest-highest), and the module's memory after each
# (a streamed run holds only a few chunks: it should stay well under 128 MB). WebAssembly is
# timed in a new process (cold: its code still being compiled as it runs) and again in the
# same one (warm); the native command as a new process. The module's init() (reading,
# compiling and instantiating it) comes before the cold run and is shown on its own. The row
# `read` is Node reading the file as the stream row does, without the module: the share of
# that row's time that is Node's stream (native verify maps the file instead).
# Targets: WebAssembly at most 3x the native time, cold and warm.
# Usage: bench/wasm_bench.sh [BUILD [ROUNDS]]   (BUILD: a native build whose `npm` target was
# made; ROUNDS: 7 unless given, at least 5 for a median worth quoting)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-7}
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
# The median of the numbers on standard input, then their lowest and highest.
median_spread() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }
native_time() {
  local t0 t1
  t0=$(now)
  taskset -c "$core" "$@" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
wasm_run() { taskset -c "$core" node "$here/wasm_bench.mjs" "$pkg" "$@"; }
field() { sed -n "s/.*\"$1\":\([^,}]*\).*/\1/p"; }
# "median (lowest-highest)" of seconds, and the ratio of a median to the native one.
shown() { printf '%.3fs (%.3f-%.3f)' "$1" "$2" "$3"; }
ratio() { printf '%.2fx' "$(echo "$1 / $2" | bc -l)"; }

printf '%s on core %s, %s rounds: median (lowest-highest)\n' "${type}_${n}_${tt}" "$core" "$runs"
printf '%-7s %-24s %-24s %6s %-24s %6s %-24s %9s\n' "" native "wasm cold" ratio "wasm warm" ratio "wasm init" memory
for task in text verify stream read; do
  native=() cold=() warm=() init=() mem=0
  for _ in $(seq "$runs"); do
    if [ $task = text ]; then
      native+=("$(native_time "$instgen" generate -t $type -n $n -i $tt -j 1 -o - --no-progress)")
      out=$(wasm_run text $type $n $tt)
    elif [ $task = verify ] || [ $task = stream ]; then
      native+=("$(native_time "$instgen" verify -j 1 "$file")")
      out=$(wasm_run $task "$file")
      echo "$out" | grep -q '"result":"OK"' || { echo "wasm_bench: verify said $out" >&2; exit 1; }
    else
      # Against native verify, of which it is a share.
      native+=("$(native_time "$instgen" verify -j 1 "$file")")
      out=$(wasm_run read "$file")
    fi
    cold+=("$(echo "$out" | field cold)")
    warm+=("$(echo "$out" | field warm)")
    init+=("$(echo "$out" | field init)")
    mem=$(echo "$out" | field memory)
  done
  read -r nm nl nh < <(printf '%s\n' "${native[@]}" | median_spread)
  read -r cm cl ch < <(printf '%s\n' "${cold[@]}" | median_spread)
  read -r wm wl wh < <(printf '%s\n' "${warm[@]}" | median_spread)
  read -r im il ih < <(printf '%s\n' "${init[@]}" | median_spread)
  printf '%-7s %-24s %-24s %6s %-24s %6s %-24s %6.1f MB\n' "$task" "$(shown "$nm" "$nl" "$nh")" \
    "$(shown "$cm" "$cl" "$ch")" "$(ratio "$cm" "$nm")" "$(shown "$wm" "$wl" "$wh")" \
    "$(ratio "$wm" "$nm")" "$(shown "$im" "$il" "$ih")" "$(echo "$mem / 1048576" | bc -l)"
done
