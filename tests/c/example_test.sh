#!/bin/bash
# example_test.sh SOURCE_DIR CC INSTGEN LIBRARY COMPILER_ARGS...: the C example of docs/c.md is
# examples/c/instance_stats.c as it stands, compiles as strict C99 against the library, and
# gives the figures `instgen stats` gives, for an instance drawn and for its file read back.
set -euo pipefail
src=$1 cc=$2 instgen=$3 lib=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example=$src/examples/c/instance_stats.c

awk '/^```c$/ {fence = 1; next} /^```/ {fence = 0} fence' "$src/docs/c.md" >"$work/shown.c"
diff -u "$example" "$work/shown.c" >&2 ||
  { echo "docs/c.md does not show examples/c/instance_stats.c as it stands"; exit 1; }
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "$@" "$example" -o "$work/example" \
  "$lib" -Wl,-rpath,"$(dirname "$lib")"

drawn=$("$work/example" IV 300 7)
"$instgen" generate -t IV -n 300 -i 7 --compress gz -o "$work" >/dev/null
loaded=$("$work/example" "$work/IV_300_7.txt.gz")
[[ $drawn == "$loaded" ]] || { echo "drawn and loaded differ: $drawn / $loaded"; exit 1; }
IFS=, read -r _ n wsum _ _ _ _ _ _ _ neg zero pos < <("$instgen" stats -t IV -n 300 -i 7 --format csv | tail -1)
want="items $n, total weight $wsum
pairs: $neg negative, $zero zero, $pos positive; sum "
[[ $drawn == "$want"* ]] || { printf 'the example says\n%s\ninstgen stats\n%s\n' "$drawn" "$want"; exit 1; }
"$work/example" "$work/missing.txt" 2>"$work/err" && { echo "a missing file loaded"; exit 1; }
grep -qx "instance_stats_c: load: $work/missing.txt: No such file or directory (INSTGEN_E_IO)" "$work/err" ||
  { echo "unexpected error: $(cat "$work/err")"; exit 1; }
echo "$drawn"
