#!/usr/bin/env bash
# Keeps the pages of README.md and docs/ linked together: every relative link leads to a file
# or folder that exists, every #anchor to a heading of the page it names (as GitHub makes
# anchors: lower case, punctuation dropped, blanks as hyphens, -1, -2 ... for repeats), and
# every page of docs/ is linked from README.md. Links inside code are not links.
# Usage: docs_test.sh SOURCE_DIR
set -u
source_dir=${1:?usage: docs_test.sh SOURCE_DIR}
cd "$source_dir" || exit 2
shopt -s nullglob
pages=(README.md docs/*.md)

# The anchors of a page's headings, one a line.
anchors() {
  awk '/^ *```/ {fence = !fence; next} !fence && /^#+ / {sub(/^#+ +/, ""); sub(/ +#+ *$/, ""); print}' "$1" |
    LC_ALL=C.UTF-8 sed -E 's/.*/\L&/; s/[^[:alnum:] _-]//g; s/ /-/g' |
    awk '{n = seen[$0]++; print n ? $0 "-" n : $0}'
}

# The targets of a page's links, "LINE TARGET" a line: inline links [text](target "title")
# and reference definitions [label]: target, outside fenced blocks and code spans.
links() {
  awk '/^ *```/ {fence = !fence; next}
    fence {next}
    {
      line = $0; gsub(/`[^`]*`/, "", line)
      if (match(line, /^ *\[[^]]+\]: +[^ ]+/)) { t = substr(line, RSTART, RLENGTH); sub(/^ *\[[^]]+\]: +/, "", t); print FNR, t }
      while (match(line, /\]\([^) ]+( +"[^"]*")?\)/)) {
        t = substr(line, RSTART + 2, RLENGTH - 3); sub(/ .*/, "", t); print FNR, t
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

broken=0
checked=0
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  while read -r line target; do
    case $target in
      [a-zA-Z]*:*) continue ;;  # a URL (https:, mailto:)
    esac
    checked=$((checked + 1))
    path=${target%%#*}
    anchor=
    [ "$path" = "$target" ] || anchor=${target#*#}
    file=$page
    [ -z "$path" ] || file=$dir/$path
    file=${file#./}
    if [ ! -e "$file" ]; then
      echo "$page:$line: $target: no such file"
      broken=$((broken + 1))
    elif [ -n "$anchor" ] && [[ $file == *.md ]] && ! anchors "$file" | grep -qxF -- "$anchor"; then
      echo "$page:$line: $target: no heading with that anchor in $file"
      broken=$((broken + 1))
    fi
  done < <(links "$page")
done

for page in docs/*.md; do
  if ! links README.md | awk '{print $2}' | sed 's/#.*//' | grep -qxF -- "$page"; then
    echo "$page: not linked from README.md"
    broken=$((broken + 1))
  fi
done

echo "docs links: $checked relative links in ${#pages[@]} pages checked, $broken broken"
[ "$broken" -eq 0 ] && [ "$checked" -gt 0 ]
