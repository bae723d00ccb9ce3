#!/usr/bin/env bash
# The layers keep to their front doors: which folder may include which. The command (tools/)
# and the Python module use the public headers (<instgen/...>) and the platform layer, never
# a private header of the library or the generator; the public headers include only each
# other and the standard library, declare no function pointers, and each compiles on its own,
# as an installed copy must;
# the platform layer stands under everything else.
# Usage: layers_test.sh SOURCE_DIR CXX GENERATED_INCLUDE_DIR
set -u
src=${1:?usage: layers_test.sh SOURCE_DIR CXX GENERATED_INCLUDE_DIR}
cxx=${2:?usage: layers_test.sh SOURCE_DIR CXX GENERATED_INCLUDE_DIR}
generated=${3:?usage: layers_test.sh SOURCE_DIR CXX GENERATED_INCLUDE_DIR}
cd "$src" || exit 1
bad=0
# folder, then the quoted includes (by their first folder) it may use
rules=(
  "tools tools platform"
  "python/src python"
  "js -"
  "include/instgen -"
  "platform platform"
  "generator generator types platform"
  "types types generator"
)
for rule in "${rules[@]}"; do
  read -r dir allowed <<<"$rule"
  while IFS=: read -r file line text; do
    inc=$(sed -E 's/^#include "([^"/]+)\/?.*"/\1/' <<<"$text")
    ok=false
    for a in $allowed; do [ "$a" = "$inc" ] && ok=true; done
    if ! $ok; then
      echo "$file:$line: $text (a $dir file may include only: ${allowed/-/<instgen\/...> and the standard library})"
      bad=$((bad + 1))
    fi
  done < <(grep -rn --include='*.hpp' --include='*.cpp' --include='*.in' -E '^#include "' "$dir")
done
# What users build on holds no table of function pointers (the codecs' writers and readers
# are the library's own): a pointer to a function, "(*name)(", is declared only in lib/.
while IFS=: read -r file line text; do
  echo "$file:$line: $text (a function pointer in a public header: it belongs in lib/)"
  bad=$((bad + 1))
done < <(grep -rnE '\(\s*\*\s*[A-Za-z_0-9]*\s*\)\s*\(' include/instgen)
headers=0
for h in include/instgen/*.hpp; do
  headers=$((headers + 1))
  if ! echo "#include <instgen/$(basename "$h")>" |
      "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -x c++ -Iinclude -I"$generated" -; then
    echo "$h does not compile on its own"
    bad=$((bad + 1))
  fi
done
echo "layers: $headers public headers compile alone; $bad includes or headers out of place"
[ "$bad" -eq 0 ] && [ "$headers" -gt 5 ]
