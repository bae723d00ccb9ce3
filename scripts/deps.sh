#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/deps.sh [--test | --python]
#   --python adds what the Python module needs (for Debian's /usr/bin/python3);
#   --test adds that and what only the tests and benchmarks use.
set -euo pipefail
pkgs=(g++ cmake make pkg-config libcli11-dev libzstd-dev zlib1g-dev)
python_pkgs=(python3 python3-dev pybind11-dev python3-numpy)
if [ "${1:-}" = --python ]; then
  pkgs+=("${python_pkgs[@]}")
fi
if [ "${1:-}" = --test ]; then
  pkgs+=("${python_pkgs[@]}" python3-pytest)
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev zstd gzip time)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "please install: apt-get install -y ${missing[*]}" >&2
  exit 1
fi
