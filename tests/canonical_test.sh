#!/usr/bin/env bash
# Every canonical file (as `instgen list` names them), streamed through
# `instgen generate --out -` into sha256sum, against the recorded sums of lib/canonical.sha256
# (two of which are the home platform's golden sums). A canonical file without a record
# fails, as does a record of no canonical file. Nothing touches disk.
set -u
instgen=${1:?usage: canonical_test.sh INSTGEN SUMS}
sums=${2:?usage: canonical_test.sh INSTGEN SUMS}
names=$("$instgen" list | awk 'NR > 1 && $1 != "total:" {print $1}') || exit 1
count=$(wc -l <<<"$names")
one() {  # sum name
  local want=$1 name=$2 base type n tt got
  if [ "$want" = - ]; then echo "FAILED: $name: no record in the sums"; return; fi
  base=${name%.txt}
  IFS=_ read -r type n tt <<<"$base"
  got=$("$instgen" generate --type "$type" --n "$n" --instances "$tt" --jobs 1 --out - | sha256sum | cut -d' ' -f1)
  if [ "$got" = "$want" ]; then echo "ok $name"; else echo "FAILED: $name: $got"; fi
}
export -f one
export instgen
# "sum name" for each canonical file, "- name" where the sums have none.
jobs=$(awk 'NR == FNR {sum[$2] = $1; next} {print ($1 in sum ? sum[$1] : "-"), $1}' "$sums" - <<<"$names")
results=$(xargs -P "$(nproc)" -L 1 bash -c 'one "$0" "$1"' <<<"$jobs")
passed=$(grep -c '^ok ' <<<"$results")
failed=$(grep -c '^FAILED' <<<"$results")
grep '^FAILED' <<<"$results"
extra=$(awk 'NR == FNR {canonical[$1] = 1; next} !($2 in canonical) {print $2}' - "$sums" <<<"$names")
[ -z "$extra" ] || echo "FAILED: records of files that are not canonical: $extra"
echo "canonical files: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ -z "$extra" ] && [ "$passed" -eq "$count" ] && [ "$count" -gt 0 ]
