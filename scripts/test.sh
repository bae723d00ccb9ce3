#!/usr/bin/env bash
# Builds everything with the tests and runs them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" --test
# The benchmarks are built too, so that they keep compiling; they are not run here. In CI a
# warning fails the build; elsewhere a newer compiler's new warnings only warn.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DINSTGEN_BENCH=ON \
  -DINSTGEN_PYTHON=ON -DINSTGEN_SITE=ON -DINSTGEN_WERROR=$werror >/dev/null
jobs=$("$root/scripts/jobs.sh")
cmake --build "$root/build" -j "$jobs"
cd "$root/build" && ctest --output-on-failure -j "$jobs"
