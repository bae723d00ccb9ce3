#!/usr/bin/env bash
# A program interrupted mid-run: it ends by the signal, after one line that names the files
# complete (their new instance kept), those cut back to what they held and those not started,
# and leaves each so; started without standard error (2>&-) it prints nothing, into no file.
# Each run is stopped where the test knows what it has done: on one CPU (one file at a time),
# by the fault table's preloaded shim just after its first write to file K, so that files 1
# to K-1 are complete, K is under way and the others are not begun; then it is signalled.
# Usage: interrupt_test.sh PROGRAM STOP_SHIM CANONICAL_SHA256 INSTANCES
set -u
usage='usage: interrupt_test.sh PROGRAM STOP_SHIM CANONICAL_SHA256 INSTANCES'
program=$(realpath "${1:?$usage}") || exit 2
shim=$(realpath "${2:?$usage}") || exit 2
sums=${3:?$usage}
instances=${4:?$usage}
prog=$(basename "$program")
series=${prog#gen_}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }
keep=$'keep\r'
cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)

# "I_3000_1.txt, I_3000_2.txt" for the instances given.
names() { local tt; for tt in "$@"; do printf '%s_%s.txt\n' "$series" "$tt"; done | paste -sd, | sed 's/,/, /g'; }

# file K the run is stopped at | files 1.. holding "keep" before | standard error
while IFS='|' read -r k kept stderr; do
  [ -n "$k" ] || continue
  name="$prog stopped at file $k, $kept files there before, standard error $stderr"
  dir=$work/case
  rm -rf "$dir" && mkdir "$dir"
  for tt in $(seq "$kept"); do printf '%s' "$keep" >"$dir/${series}_$tt.txt"; done
  : >"$work/err"
  run=(env --default-signal ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="$shim"
    STOP_PATH="${series}_$k.txt" STOP_AFTER=0 taskset -c "$cpu" "$program")
  # A job started from a script ignores INT unless told otherwise (env --default-signal).
  if [ "$stderr" = closed ]; then
    (cd "$dir" && exec "${run[@]}" 2>&-) &
  else
    (cd "$dir" && exec "${run[@]}" 2>"$work/err") &
  fi
  pid=$!
  for _ in $(seq 6000); do
    [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" = T ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -INT "$pid"
  kill -CONT "$pid"
  wait "$pid"
  rc=$?
  [ "$rc" -eq 130 ] && ok || bad "$name: exit $rc, not 130 ($(head -c 300 "$work/err"))"

  want="$prog: interrupted"
  [ "$k" -gt 1 ] && want+="; complete: $(names $(seq 1 $((k - 1))))"
  want+="; cut back: $(names "$k")"
  [ "$k" -lt "$instances" ] && want+="; not started: $(names $(seq $((k + 1)) "$instances"))"
  [ "$stderr" = closed ] && want=""
  [ "$(cat "$work/err")" = "$want" ] && ok || bad "$name: printed '$(cat "$work/err")', not '$want'"

  # Files before K: what they held and their instance; the others just what they held.
  for tt in $(seq "$instances"); do
    f=$dir/${series}_$tt.txt
    before=""
    [ "$tt" -le "$kept" ] && before=$keep
    if [ "$tt" -ge "$k" ]; then
      if [ -z "$before" ]; then
        [ ! -e "$f" ] && ok || bad "$name: ${f##*/} is there ($(wc -c <"$f") bytes)"
      else
        [ "$(cat "$f")" = "$before" ] && ok || bad "$name: ${f##*/} holds $(wc -c <"$f") bytes, not what it held"
      fi
      continue
    fi
    sum=$(tail -c +$((${#before} + 1)) "$f" | sha256sum | cut -d' ' -f1)
    if [ "$(head -c ${#before} "$f")" = "$before" ] && grep -qx "$sum  ${f##*/}" "$sums"; then ok; else
      bad "$name: ${f##*/} is not what it held and its instance"
    fi
  done
  [ -z "$(ls -A "$dir" | grep '\.append$')" ] && ok || bad "$name: a record is left"
done <<'TABLE'
1|0|open
3|5|open
3|5|closed
TABLE

echo "programs interrupted: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
