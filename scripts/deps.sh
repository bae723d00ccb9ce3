#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/deps.sh [--test | --python] [--cross] [--package]
#   --python adds what the Python module needs (for Debian's /usr/bin/python3);
#   --test   adds that and what only the tests, the benchmarks, the docs and the site use
#            (with the npm package's build: Emscripten, the acorn its optimizer needs, Node,
#            zlib's sources in binutils-source and zstd's in linux-source-6.1);
#   --cross  adds the cross compilers, Wine and qemu-user that scripts/cross.sh uses;
#   --package adds what cpack -G DEB and lintian need (scripts/package_check.sh).
set -euo pipefail
# The codecs' libraries, as their instgen_codec() lines in lib/CMakeLists.txt name them.
mapfile -t codec_pkgs < <(grep -o 'DEBIAN [a-z0-9][a-z0-9.+-]*' "$(dirname "$0")/../lib/CMakeLists.txt" | cut -d' ' -f2)
pkgs=(g++ cmake make pkg-config libcli11-dev "${codec_pkgs[@]}" libssl-dev)
# The codecs' own programs, which the tests read the library's files with.
mapfile -t codec_programs < <(grep -o 'PROGRAM [a-z0-9][a-z0-9.+-]*' "$(dirname "$0")/../lib/CMakeLists.txt" | cut -d' ' -f2)
python_pkgs=(python3 python3-dev pybind11-dev python3-numpy python3-venv python3-pip python3-setuptools python3-wheel)
cross=false
for arg in "$@"; do
  case $arg in
    --python) pkgs+=("${python_pkgs[@]}") ;;
    --test)
      pkgs+=("${python_pkgs[@]}" python3-pytest python3-build mypy python3-networkx python3-scipy python3-matplotlib git)
      pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev "${codec_programs[@]}" time pigz strace zsh fish)
      # The shared library's ABI against its baseline (tests/abi).
      pkgs+=(abigail-tools)
      # The Rust binding's tests (bindings/rust), with Debian's toolchain.
      pkgs+=(cargo rustc)
      # The R package's check and tests (bindings/r).
      pkgs+=(r-base-core r-cran-tinytest r-cran-digest)
      # The Java binding: the JDK, JNA and the JUnit 5 tests' launcher (bindings/java).
      pkgs+=(openjdk-17-jdk-headless libjna-java junit5)
      # The npm package: Emscripten, its acorn, and the zlib (binutils) and zstd (Linux)
      # sources Debian ships, built for WebAssembly (js/).
      pkgs+=(emscripten node-acorn binutils-source linux-source-6.1 nodejs)
      # The site (-DINSTGEN_SITE=ON) and its tests in both browsers.
      pkgs+=(doxygen python3-sphinx python3-myst-parser chromium firefox-esr)
      # npm: Debian's package beside Debian's nodejs; a nodejs that brings its own conflicts with it.
      command -v npm >/dev/null || pkgs+=(npm)
      ;;
    --cross)
      cross=true
      # Windows: mingw-w64 with POSIX threads (std::thread), its zlib, Wine for 64- and
      # 32-bit programs (wine32 is an i386 package). Linux: 32-bit x86, ARM, RISC-V and
      # IBM Z compilers, qemu-user for the last three, and zstd and zlib for ARM (arm64 packages,
      # for instgen there). googletest's sources, built for each target; CLI11 is
      # header-only and serves every target; openssl hashes the files.
      pkgs+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
        wine wine64 wine32:i386 g++-i686-linux-gnu g++-aarch64-linux-gnu g++-riscv64-linux-gnu
        g++-s390x-linux-gnu qemu-user libzstd-dev:arm64 zlib1g-dev:arm64 googletest openssl zstd gzip)
      ;;
    --package) pkgs+=(dpkg-dev lintian) ;;
    *) echo "usage: scripts/deps.sh [--test | --python] [--cross] [--package]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "please install: apt-get install -y ${missing[*]}" >&2
    $cross && echo "(after: dpkg --add-architecture i386; dpkg --add-architecture arm64; apt-get update)" >&2
    exit 1
  fi
  sudo=(sudo)
fi
if $cross; then
  for arch in i386 arm64; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
  done
fi
# Another apt (an unattended upgrade, a second script) may hold the lock: wait for it.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
