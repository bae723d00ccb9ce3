#!/usr/bin/env bash
# Builds the project's site into build/site/ (docs/site.md): the Debian packages it needs, a
# build with the site target, then the target.
# Usage: scripts/site.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/deps.sh" --test
# The Python reference is made from the module built for Debian's interpreter, Sphinx's own.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DINSTGEN_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 \
  -DINSTGEN_SITE=ON >/dev/null
cmake --build "$build" -j "$("$root/scripts/jobs.sh")" --target site
echo "the site: $build/site (serve it: python3 -m http.server -d $build/site)"
