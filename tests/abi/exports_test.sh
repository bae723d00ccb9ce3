#!/bin/bash
# exports_test.sh LIBRARY INCLUDE_DIR: the shared library exports the C interface's functions
# (all of them, and no other instgen_ name) and C++ symbols of the public API (each named by a
# declaration marked INSTGEN_API in the public headers), and nothing else: no copy of the
# standard library's templates, no internal function.
set -euo pipefail
lib=$1 include=$2
fail=0
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//')

# The C functions: those the header declares, and those exported, the same list.
declared=$(grep -ho 'INSTGEN_C_API [^(]*(' "$include"/instgen/instgen.h | grep -o 'instgen_[a-z0-9_]*($' |
  tr -d '(' | sort)
exported=$(grep '^instgen_' <<<"$symbols" | sort)
if [[ "$declared" != "$exported" ]]; then
  echo "the C functions exported differ from those instgen.h declares:"
  diff <(echo "$declared") <(echo "$exported") || true
  fail=1
fi

# The version node, one per MAJOR.MINOR.
nodes=$(grep -c '^INSTGEN_[0-9]*\.[0-9]*$' <<<"$symbols" || true)
[[ $nodes == 1 ]] || { echo "expected one version node, found $nodes"; fail=1; }

# Everything else is C++ in namespace instgen, of a name the public headers export.
public_names=$(cat "$include"/instgen/*.hpp |
  grep -oE '(class|struct) INSTGEN_API [A-Za-z_]+|INSTGEN_API [^;{]*[ *&]([a-z_A-Z][a-z_A-Z0-9]*)\(' |
  sed -E 's/.*INSTGEN_API //; s/^(.*[ *&])?([A-Za-z_][A-Za-z_0-9]*)\($/\2/' | sort -u)
while read -r sym; do
  [[ -z $sym || $sym == instgen_* || $sym == INSTGEN_* ]] && continue
  plain=$(c++filt "$sym")
  plain=${plain#typeinfo name for }
  plain=${plain#typeinfo for }
  plain=${plain#vtable for }
  if [[ $plain != instgen::* ]]; then
    echo "exported, not of the library: $plain"
    fail=1
    continue
  fi
  name=${plain#instgen::}
  name=${name%%[(:<\[]*}
  if ! grep -qx "$name" <<<"$public_names"; then
    echo "exported, not declared INSTGEN_API in the public headers: $plain"
    fail=1
  fi
done <<<"$symbols"
exit $fail
