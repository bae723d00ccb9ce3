#!/usr/bin/env bash
# docs/instances.md shows the canonical files' figures as the command prints them: the table
# between the page's markers is `instgen stats --format markdown`, line for line.
# Usage: instances_page_test.sh INSTGEN PAGE
set -u
instgen=${1:?usage: instances_page_test.sh INSTGEN PAGE}
page=${2:?usage: instances_page_test.sh INSTGEN PAGE}
begin='<!-- the table: instgen stats --format markdown -->'
end='<!-- end of the table -->'
expected=$(mktemp) && shown=$(mktemp) || exit 2
trap 'rm -f "$expected" "$shown"' EXIT
"$instgen" stats --format markdown >"$expected" || { echo "instgen stats failed"; exit 1; }
awk -v b="$begin" -v e="$end" '$0 == e {on = 0} on {print} $0 == b {on = 1}' "$page" >"$shown"
if ! diff -u "$shown" "$expected"; then
  echo "$page: the table differs from instgen stats --format markdown (above, + is the command's);"
  echo "rewrite it with: cmake --build build --target docs"
  exit 1
fi
rows=$(grep -c '^| [A-Z]*_' "$shown")
echo "$page: the table of $rows files is the command's"
[ "$rows" -gt 0 ]
