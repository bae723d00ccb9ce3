#!/usr/bin/env bash
# Builds the npm package: the library for WebAssembly with Debian's Emscripten, its module and
# the package's folder (BUILD/build/js/package), and the tarball `npm pack` makes of it
# (BUILD/instgen-VERSION.tgz). The build's `npm` target runs it.
# Usage: scripts/npm.sh [BUILD]   (BUILD: build-wasm in the source folder unless given)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$src/build-wasm}" && cd "${1:-$src/build-wasm}" && pwd)
for tool in emcc emcmake node npm; do
  command -v "$tool" >/dev/null || { echo "npm.sh: $tool not found: scripts/deps.sh --test installs it" >&2; exit 1; }
done
# emcc's JavaScript optimizer requires acorn, which Debian's node-acorn puts where only
# Debian's own node looks.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# zlib for WebAssembly: Emscripten's own port is downloaded, which Debian's Emscripten (its
# cache frozen) cannot; its sources come with Debian's binutils-source instead.
zlib=$out/zlib
if [ ! -f "$zlib/libz.a" ]; then
  tarball=$(ls /usr/src/binutils/binutils-*.tar.xz 2>/dev/null | head -n 1)
  [ -n "$tarball" ] || { echo "npm.sh: zlib's sources not found: install the Debian package binutils-source" >&2; exit 1; }
  rm -rf "$zlib" && mkdir -p "$zlib/include" "$zlib/src"
  top=$(basename "$tarball" .tar.xz)
  tar -xJf "$tarball" -C "$zlib/src" --strip-components=2 "$top/zlib"
  objs=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc -O3 -DHAVE_UNISTD_H -c "$zlib/src/$f.c" -o "$zlib/src/$f.o"
    objs+=("$zlib/src/$f.o")
  done
  emar rcs "$zlib/libz.a.tmp" "${objs[@]}"
  cp "$zlib/src/zlib.h" "$zlib/src/zconf.h" "$zlib/include/"
  mv "$zlib/libz.a.tmp" "$zlib/libz.a"
fi

# zstd for WebAssembly: Debian ships zstd's sources only inside Linux's (linux-source), whose
# copy takes its C library from the kernel: js/zstd/ gives it the user-space one, and a CMake
# package (zstdConfig.cmake) names the library for the build below.
zstd=$out/zstd
if [ ! -f "$zstd/libzstd.a" ]; then
  tarball=$(ls /usr/src/linux-source-*.tar.xz 2>/dev/null | sort -V | head -n 1)
  [ -n "$tarball" ] || { echo "npm.sh: zstd's sources not found: install the Debian package linux-source-6.1" >&2; exit 1; }
  top=$(basename "$tarball" .tar.xz)
  rm -rf "$zstd" && mkdir -p "$zstd/src" "$zstd/include/linux"
  tar -xJf "$tarball" -C "$zstd/src" --strip-components=1 "$top/lib/zstd" "$top/lib/xxhash.c" \
    "$top/include/linux/zstd.h" "$top/include/linux/zstd_lib.h" "$top/include/linux/zstd_errors.h" \
    "$top/include/linux/xxhash.h"
  cp "$src/js/zstd/zstd_deps.h" "$zstd/src/lib/zstd/common/zstd_deps.h"
  objs=()
  for f in "$zstd/src/lib/xxhash.c" "$zstd"/src/lib/zstd/{common,compress,decompress}/*.c; do
    emcc -O3 -I "$src/js/zstd" -I "$zstd/src/include" -c "$f" -o "${f%.c}.o"
    objs+=("${f%.c}.o")
  done
  emar rcs "$zstd/libzstd.a.tmp" "${objs[@]}"
  # What users of zstd.h include: the API and the two C-library headers it takes.
  cp "$src/js/zstd/zstd.h" "$zstd/include/"
  cp "$src/js/zstd/linux/limits.h" "$src/js/zstd/linux/types.h" "$zstd/src/include/linux/zstd_lib.h" \
    "$zstd/src/include/linux/zstd_errors.h" "$zstd/include/linux/"
  cat >"$zstd/zstdConfig.cmake" <<'CONFIG'
add_library(zstd::libzstd_static STATIC IMPORTED)
set_target_properties(zstd::libzstd_static PROPERTIES
  IMPORTED_LOCATION "${CMAKE_CURRENT_LIST_DIR}/libzstd.a"
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/include")
CONFIG
  mv "$zstd/libzstd.a.tmp" "$zstd/libzstd.a"
fi

# The library alone, without the command, the programs or threads. Exceptions are caught
# (Emscripten's default aborts on a throw): the library reports errors by them. WebAssembly's
# vector instructions (-msimd128), which every browser the site supports and Node have, for the
# comparisons and line counts of verify and load.
emcmake cmake -S "$src" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DINSTGEN_TOOL=OFF \
  -DINSTGEN_PROGRAMS=OFF -DINSTGEN_INSTALL=OFF -DBUILD_TESTING=OFF -DINSTGEN_ZSTD=ON \
  -Dzstd_DIR="$zstd" -DINSTGEN_LIBDEFLATE=OFF -DZLIB_LIBRARY="$zlib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" \
  "-DCMAKE_CXX_FLAGS=-sDISABLE_EXCEPTION_CATCHING=0 -msimd128" -DCMAKE_C_FLAGS=-msimd128 >/dev/null
cmake --build "$out/build" -j 4
(cd "$out/build/js/package" && npm pack --silent --pack-destination "$out" >/dev/null)
ls "$out"/instgen-*.tgz
