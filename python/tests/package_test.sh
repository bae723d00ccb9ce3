#!/usr/bin/env bash
# The package as a user installs it, from a copy of the sources: pip into a fresh virtual
# environment, and a wheel from `python -m build` into a second one; each used from another
# folder (the module, the instgen command, python -m instgen, the pytest suite), then
# uninstalled. Skipped (77) where the interpreter has no venv, pip or build.
# Usage: package_test.sh SOURCE_DIR PYTHON WORK_DIR
set -euo pipefail
src=$1 python=$2 work=$3
skip() { echo "skipped: $*"; exit 77; }
"$python" -c 'import ensurepip, venv' 2>/dev/null || skip "$python has no venv/ensurepip (python3-venv)"
"$python" -m pip --version >/dev/null 2>&1 || skip "$python has no pip (python3-pip)"
"$python" -c 'import build' 2>/dev/null || skip "$python has no build (python3-build)"

rm -rf "$work"
mkdir -p "$work/src"
# The sources a clone has: the tracked files (and new ones not ignored), no build folders.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf -) | tar -C "$work/src" -xf -
else
  tar -C "$src" --exclude='./build*' -cf - . | tar -C "$work/src" -xf -
fi
# Other tests run beside this one: a share of the cores, unless told.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
# Nothing of the build tree's package or command may help.
unset PYTHONPATH INSTGEN_BIN LD_PRELOAD PYTHONDONTWRITEBYTECODE
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1

check() {  # VENV: the package installed there, used from another folder
  local v=$1 out
  out=$(mktemp -d "$work/out.XXXXXX")
  (cd / && "$v/bin/python" -c "import instgen, pickle; a = instgen.generate('I', 3000, 1); assert pickle.loads(pickle.dumps(a)) == a")
  (cd / && "$v/bin/python" -c "import importlib.metadata as m, instgen; assert m.version('instgen') == instgen.__version__, m.version('instgen'); print('instgen', instgen.__version__, instgen.__file__)")
  [ "$(cd / && "$v/bin/instgen" --version)" = "$(cd / && "$v/bin/python" -m instgen --version)" ]
  (cd / && "$v/bin/instgen" generate --no-progress -t I -n 3000 -i 1 -o "$out/out")
  (cd / && "$v/bin/instgen" verify "$out/out/I_3000_1.txt")
  (cd / && "$v/bin/python" -m instgen verify --type I --n 3000 --instances 1 "$out/out")
  (cd / && "$v/bin/python" -m pytest -q -p no:cacheprovider "$work/src/python/tests")
  [ "$("$v/bin/pip" show instgen | sed -n 1p)" = "Name: instgen" ]
  "$v/bin/pip" uninstall -y instgen
  if (cd / && "$v/bin/python" -c 'import instgen' 2>/dev/null); then
    echo "instgen still imports after pip uninstall" >&2
    exit 1
  fi
  [ ! -e "$v/bin/instgen" ] || { echo "$v/bin/instgen left after pip uninstall" >&2; exit 1; }
}

echo "== pip install --no-build-isolation . into a virtual environment"
"$python" -m venv --system-site-packages "$work/v1"
start=$(date +%s)
(cd "$work/src" && "$work/v1/bin/pip" install --no-build-isolation .)
echo "pip install took $(($(date +%s) - start)) s"
check "$work/v1"

echo "== python -m build --no-isolation --wheel, the wheel into a second one"
(cd "$work/src" && "$python" -m build --no-isolation --wheel --outdir "$work/dist")
wheels=("$work"/dist/instgen-*.whl)
[ ${#wheels[@]} -eq 1 ] || { echo "expected one wheel, found: ${wheels[*]}" >&2; exit 1; }
listing=$("$python" -m zipfile -l "${wheels[0]}")
for f in 'instgen/_bin/instgen' 'instgen/_core\..*\.so' 'instgen/py\.typed' 'instgen/_core\.pyi'; do
  grep -Eq "^$f " <<<"$listing" || { echo "the wheel lacks $f:" >&2; echo "$listing" >&2; exit 1; }
done
"$python" -m venv --system-site-packages "$work/v2"
"$work/v2/bin/pip" install "${wheels[0]}"
check "$work/v2"
rm -rf "$work"
echo "package test passed"
