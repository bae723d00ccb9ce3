#!/usr/bin/env bash
# docs/instances.md shows the canonical files' figures as the command prints them: the table
# between the page's markers is `instgen stats --format markdown`, line for line; and the
# pictures between theirs are one a type, in the table's order (TYPES, comma-separated), each
# a file beside the page.
# Usage: instances_page_test.sh INSTGEN PAGE TYPES
set -u
usage='usage: instances_page_test.sh INSTGEN PAGE TYPES'
instgen=${1:?$usage}
page=${2:?$usage}
types=${3:?$usage}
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
[ "$rows" -gt 0 ] || exit 1

pictures=$(awk '$0 == "<!-- end of the pictures -->" {on = 0} on {print} $0 == "<!-- the pictures: one a type -->" {on = 1}' "$page" |
  sed -n 's|.*](instances/\([^)]*\)\.svg).*|\1|p' | paste -sd, -)
if [ "$pictures" != "$types" ]; then
  echo "$page: the pictures show the types '$pictures', the table has '$types';"
  echo "rewrite them with: cmake --build build --target docs"
  exit 1
fi
IFS=, read -r -a type_list <<<"$types"
for t in "${type_list[@]}"; do
  [ -s "$(dirname "$page")/instances/$t.svg" ] || { echo "$page: no picture instances/$t.svg beside it"; exit 1; }
done
echo "$page: a picture of each of the types $types"
