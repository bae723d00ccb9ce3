#!/usr/bin/env bash
# Builds the instgen Python module and installs it for the system's python3.
# Usage: scripts/install_python.sh [PREFIX]   (default /usr/local, where Debian's python3 looks)
# PYTHON=/path/to/python3 picks another interpreter; it needs numpy, its headers and pybind11.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-/usr/local}
if [ -z "${PYTHON:-}" ]; then
  "$root/scripts/deps.sh" --python
  # Debian's interpreter, not the first python3 on PATH (a pyenv or conda one may lack numpy).
  PYTHON=/usr/bin/python3
fi
build="$root/build-python"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DINSTGEN_PYTHON=ON \
  -DPython_EXECUTABLE="$PYTHON" -DCMAKE_INSTALL_PREFIX="$prefix" | grep 'instgen Python module' || true
cmake --build "$build" -j --target instgen_python
cmake --install "$build" --component python
