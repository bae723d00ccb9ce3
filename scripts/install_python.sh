#!/usr/bin/env bash
# Installs the instgen Python package (the module and the instgen command) with pip, built
# from this checkout by the project's CMake build, offline, with Debian's packages only.
# Usage: scripts/install_python.sh VENV [PIP_ARGS...]
#          into the virtual environment VENV, made when missing (with --system-site-packages,
#          so that Debian's numpy serves it) by $PYTHON (default /usr/bin/python3)
#        scripts/install_python.sh --python PYTHON [PIP_ARGS...]
#          for the interpreter PYTHON, where its pip installs (Debian's own refuses, as
#          externally managed, unless given --break-system-packages or --user)
# Build jobs: one per core, at most one per GB of memory; CMAKE_BUILD_PARALLEL_LEVEL sets them.
# Uninstall with: PYTHON -m pip uninstall instgen
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  sed -n '4,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
if [ "$1" = "--python" ]; then
  [ $# -ge 2 ] || usage
  python=$2
  shift 2
else
  venv=$1
  shift
  if [ ! -x "$venv/bin/python" ]; then
    base=${PYTHON:-/usr/bin/python3}
    [ "$base" = /usr/bin/python3 ] && "$root/scripts/deps.sh" --python
    "$base" -m venv --system-site-packages "$venv"
  fi
  python=$venv/bin/python
fi
[ "$python" = /usr/bin/python3 ] && "$root/scripts/deps.sh" --python
if ! command -v "$python" >/dev/null; then
  echo "install_python.sh: $python: no such interpreter" >&2
  exit 1
fi
if ! "$python" -c 'import numpy' 2>/dev/null; then
  echo "install_python.sh: $python cannot import numpy; install it (Debian: python3-numpy) first" >&2
  exit 1
fi
# The build's requirements are the system's (CMake, pybind11, setuptools), not an index's.
"$python" -m pip install --no-build-isolation "$@" "$root"
"$python" -c 'import instgen, sys; print("instgen", instgen.__version__, "for", sys.executable, "in", instgen.__file__)'
