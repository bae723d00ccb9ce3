#!/usr/bin/env bash
# The man page keeps up with the command: every option the help of each subcommand shows is
# described in man/instgen.1.
set -u
instgen=${1:?usage: man_test.sh INSTGEN MAN_PAGE}
page=${2:?usage: man_test.sh INSTGEN MAN_PAGE}
missing=0
checked=0
for sub in generate verify list; do
  for opt in $("$instgen" help "$sub" | grep -oE -- '(^|[ ,])--?[a-z0-9][a-z0-9-]*' | sed 's/^[ ,]//' | sort -u); do
    [ "$opt" = -h ] || [ "$opt" = --help ] && continue
    checked=$((checked + 1))
    roff=${opt//-/\\-}
    if ! grep -qF -- "$roff" "$page"; then
      echo "man/instgen.1 does not describe $sub $opt"
      missing=$((missing + 1))
    fi
  done
done
echo "man page: $checked options of the help checked, $missing missing"
[ "$missing" -eq 0 ] && [ "$checked" -gt 20 ]
