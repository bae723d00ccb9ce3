#!/usr/bin/env bash
# The man page keeps up with the command: every option the help of each subcommand shows is
# described in man/instgen.1, and named (in one of its spellings) in that subcommand's line of
# the synopsis.
set -u
instgen=${1:?usage: man_test.sh INSTGEN MAN_PAGE}
page=${2:?usage: man_test.sh INSTGEN MAN_PAGE}
missing=0
checked=0
# The subcommands as the command's own help lists them (help itself has no options to describe).
subs=$("$instgen" --help | awk '/^Subcommands:/ {on = 1; next} on && NF {print $1}' | grep -vx help)
[ -n "$subs" ] || { echo "no subcommands in instgen --help"; exit 1; }
for sub in $subs; do
  if ! grep -qiE "^\\.(SH|SS) +\"?$sub\\b" "$page"; then
    echo "man/instgen.1 has no section for the subcommand $sub"
    missing=$((missing + 1))
  fi
  # The options the synopsis lines from ".B instgen SUB" to the next ".br" name, one a line.
  named=$(awk -v sub_line=".B instgen $sub" '/^\.SH/ {in_synopsis = $0 == ".SH SYNOPSIS"}
    in_synopsis && $0 == sub_line {on = 1} on && /^\.br/ {on = 0} on' "$page" |
    sed 's/\\-/-/g' | grep -oE -- '(^|[^a-z0-9-])--?[a-z0-9][a-z0-9-]*' | sed 's/^[^-]//')
  # Each option line of the help, by its spellings ("-t,--type").
  while read -r spellings; do
    [ "$spellings" = -h,--help ] && continue
    checked=$((checked + 1))
    if ! grep -qxF -f <(tr , '\n' <<<"$spellings") <<<"$named"; then
      echo "man/instgen.1's synopsis of $sub does not name $spellings"
      missing=$((missing + 1))
    fi
  done < <("$instgen" help "$sub" | grep -oE '^  -[^ ]+')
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
