#!/usr/bin/env bash
# All 80 canonical files, streamed through `instgen generate --out -` into sha256sum, against
# the recorded sums of lib/canonical.sha256 (two of which are the home platform's golden sums).
# Nothing touches disk.
set -u
instgen=${1:?usage: canonical_test.sh INSTGEN SUMS}
sums=${2:?usage: canonical_test.sh INSTGEN SUMS}
one() {  # sum name
  local want=$1 name=$2 base type n tt got
  base=${name%.txt}
  IFS=_ read -r type n tt <<<"$base"
  got=$("$instgen" generate --type "$type" --n "$n" --instances "$tt" --jobs 1 --out - | sha256sum | cut -d' ' -f1)
  if [ "$got" = "$want" ]; then echo "ok $name"; else echo "FAILED: $name: $got"; fi
}
export -f one
export instgen
results=$(xargs -P "$(nproc)" -L 1 bash -c 'one "$0" "$1"' <"$sums")
passed=$(grep -c '^ok ' <<<"$results")
failed=$(grep -c '^FAILED' <<<"$results")
grep '^FAILED' <<<"$results"
echo "canonical files: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -eq 80 ]
