#!/bin/bash
# scripts/abi_baseline.sh [BUILD_DIR]: records the ABI of the shared library of a test build
# (configured with -DBUILD_TESTING=ON, which compiles the library with the debug information
# the types are read from) as abi/libinstgen.abi, the baseline the abi_compatible test compares
# each build with. Run it when a release changes the ABI on purpose, with the version moved
# (CHANGELOG.md says when it must).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
lib=$build/lib/libinstgen.so
[ -f "$lib" ] || { echo "abi_baseline.sh: no $lib: build with cmake first" >&2; exit 1; }
readelf -S "$lib" | grep -q '\.debug_info' ||
  { echo "abi_baseline.sh: $lib has no debug information: configure with -DBUILD_TESTING=ON" >&2; exit 1; }
command -v abidw >/dev/null || { echo "abi_baseline.sh: needs abidw (Debian: abigail-tools)" >&2; exit 1; }
# Only the public headers' types count; no paths, places or dependencies of this machine.
abidw --headers-dir "$root/include/instgen" --headers-dir "$build/lib/include/instgen" \
  --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --drop-undefined-syms \
  --drop-private-types --type-id-style hash --out-file "$root/abi/libinstgen.abi" "$lib"
echo "abi/libinstgen.abi: the ABI of $(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
