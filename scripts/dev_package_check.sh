#!/usr/bin/env bash
# libinstgen-dev installed on a system that has no development package but the compiler's,
# CMake's and make's, and used there. In a private mount namespace, an overlay of / whose
# changes stay in memory (and are dropped at the end) is entered with chroot; in it every other
# development package (a name ending in -dev, or of section libdevel) is purged, the codecs'
# among them; apt installs libinstgen-dev and the runtime package, and must bring in what
# they need from their Depends alone; then examples/ is built against them with CMake (static
# and shared library) and with pkg-config, in C++ and in C, and run. The machine's own packages are not touched.
# apt takes the packages it brings in from its cache, or else from the archive.
#
# Usage: scripts/dev_package_check.sh DEV_DEB RUNTIME_DEB   (as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "dev package check FAILED: $*" >&2
  exit 1
}

if [ "${1:-}" != --inside ]; then
  [ $# -eq 2 ] || fail "usage: scripts/dev_package_check.sh DEV_DEB RUNTIME_DEB"
  [ "$(id -u)" -eq 0 ] || fail "needs root (mounts and chroot)"
  work=$(mktemp -d)
  trap 'rmdir "$work"' EXIT
  # Mounts made inside are private to the namespace and go with its last process.
  unshare --mount --propagation private -- "$0" --inside "$work" "$(realpath "$1")" "$(realpath "$2")"
  exit
fi
work=$2
debs=("$3" "$4")

mount -t tmpfs -o mode=0700 tmpfs "$work"
mkdir "$work/upper" "$work/scratch" "$work/root"
r=$work/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/scratch" "$r"
# The machine's devices, read-only, so that nothing in the chroot can remove one.
mount --bind /dev "$r/dev"
mount -o remount,bind,ro "$r/dev"
mount -t proc proc "$r/proc"
mount -t tmpfs tmpfs "$r/tmp"
mount -t tmpfs tmpfs "$r/run"
mkdir "$r/tmp/debs"
cp "${debs[@]}" "$r/tmp/debs/"
cp -r "$root/examples" "$r/tmp/examples"
in_root() {
  chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# What a consumer builds with, and all it needs, stays; every other development package goes.
keep=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances g++ cmake make 2>/dev/null | grep -v '^ ' | sort -u)
mapfile -t purge < <(dpkg-query -W -f '${db:Status-Abbrev}|${binary:Package}|${Section}\n' |
  awk -F'|' '$1 ~ /^ii/ && ($2 ~ /-dev(:|$)/ || $3 ~ /libdevel$/) {print $2}' |
  grep -vxF -f <(sed 's/$/:'"$(dpkg --print-architecture)"'/; p; s/:[^:]*$//' <<<"$keep") || true)
needed=$(dpkg-deb -f "${debs[0]}" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -E -- '-dev$' || true)
[ -n "$needed" ] || fail "$(basename "${debs[0]}") depends on no development package"
in_root apt-get purge -y -q "${purge[@]}" >"$r/tmp/purge.log" 2>&1 || { tail -20 "$r/tmp/purge.log"; fail "apt-get purge"; }
for p in $needed; do
  # shellcheck disable=SC2016  # dpkg-query's format
  ! in_root dpkg-query -W -f '${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' ||
    fail "$p stays installed after the purge: the check would not show that libinstgen-dev brings it in"
done
in_root pkg-config --exists instgen 2>/dev/null && fail "instgen.pc is there before libinstgen-dev is installed"
echo "without ${#purge[@]} development packages (among them $(tr '\n' ' ' <<<"$needed")), in an overlay of /"

in_root apt-get install -y -q --no-install-recommends "${debs[@]/#*\//\/tmp\/debs\/}" >"$r/tmp/install.log" 2>&1 ||
  { tail -20 "$r/tmp/install.log"; fail "apt-get install of $(basename -a "${debs[@]}" | tr '\n' ' ')"; }
brought=$(sed -n 's/^Setting up \([^ :]*\).*/\1/p' "$r/tmp/install.log" | sort | tr '\n' ' ')
for p in $needed; do
  [[ " $brought" == *" $p "* ]] || fail "installing libinstgen-dev did not install $p: $brought"
done
echo "apt installed: $brought"

# The example, built as a user of the package builds it, and run.
# shellcheck disable=SC2016  # expanded by the shell in the chroot
in_root /bin/bash -euc '
  cd /tmp
  for kind in static shared; do
    shared=OFF
    [ "$kind" = shared ] && shared=ON
    cmake -S examples -B example-$kind -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
      -Dinstgen_SHARED_LIBS=$shared >/dev/null
    cmake --build example-$kind >/dev/null
    example-$kind/instance_stats IV 300 7 >$kind.out
    example-$kind/instance_stats_c IV 300 7 >$kind-c.out
  done
  # pkg-config'"'"'s words are split on purpose.
  g++ -std=c++20 -Wall -Wextra -Werror examples/instance_stats.cpp -o example-pc \
    $(pkg-config --cflags --libs instgen)
  ./example-pc IV 300 7 >pkg-config.out
  gcc -std=c99 -Wall -Wextra -pedantic -Werror examples/c/instance_stats.c -o example-pc-c \
    $(pkg-config --cflags --libs instgen)
  ./example-pc-c IV 300 7 >pkg-config-c.out
' >"$r/tmp/build.log" 2>&1 || { tail -30 "$r/tmp/build.log"; fail "the example does not build against libinstgen-dev alone"; }
first=$(head -1 "$r/tmp/static.out")
[ "$first" = "items 300, total weight 300.00" ] || fail "the example (CMake, static) prints: $first"
for out in shared pkg-config static-c shared-c pkg-config-c; do
  cmp -s "$r/tmp/static.out" "$r/tmp/$out.out" || fail "the example ($out) prints otherwise than the static one"
done
echo "examples/ (C++ and C) built against libinstgen-dev alone with CMake (static, shared) and pkg-config: $first"
