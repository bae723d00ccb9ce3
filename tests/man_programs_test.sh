#!/usr/bin/env bash
# The programs' man page, as the build makes it, keeps up with them: its NAME line and its
# synopsis name exactly the programs given, in their order; it says that they take no
# arguments; nothing is left unreplaced; and groff formats it without a warning.
set -u
page=${1:?usage: man_programs_test.sh MAN_PAGE PROGRAM...}
shift
[ $# -gt 0 ] || { echo "usage: man_programs_test.sh MAN_PAGE PROGRAM..."; exit 2; }
bad=0
want=$(printf '%s\n' "$@")
names=$(sed -n '/^\.SH NAME/{n;s/ \\-.*//;s/, /\n/g;p;q}' "$page")
[ "$names" = "$want" ] || { echo "$page: its NAME line names $(echo $names), not $*"; bad=1; }
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/{s/^\.B //p}' "$page")
[ "$synopsis" = "$want" ] || { echo "$page: its synopsis names $(echo $synopsis), not $*"; bad=1; }
grep -q 'take no arguments' "$page" || { echo "$page does not say that the programs take no arguments"; bad=1; }
if grep -n '@[A-Z_]*@' "$page"; then
  echo "$page: a variable is left unreplaced"
  bad=1
fi
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$page: groff: $warnings"; bad=1; }
fi
echo "programs' man page: $# programs checked"
[ "$bad" -eq 0 ]
