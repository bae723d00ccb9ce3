#!/usr/bin/env bash
# The programs' man page keeps up with them: it names each program in its synopsis and says
# that they take no arguments.
set -u
page=${1:?usage: man_programs_test.sh MAN_PAGE PROGRAM...}
shift
missing=0
grep -q 'take no arguments' "$page" || { echo "$page does not say that the programs take no arguments"; missing=1; }
for p in "$@"; do
  grep -qx "\.B $p" "$page" || { echo "$page does not name $p in its synopsis"; missing=1; }
done
echo "programs' man page: $# programs checked"
[ "$missing" -eq 0 ] && [ "$#" -eq 8 ]
