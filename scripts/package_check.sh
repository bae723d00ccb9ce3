#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg -i and uses what it installed as a user
# would: instgen --version, the eight programs in a temporary folder (their files against the
# home platform's golden sums and the recorded ones), and the example compiled through
# pkg-config. Removes the package again at the end. Needs root (dpkg -i).
# Usage: scripts/package_check.sh [BUILD_DIR]   (default build-deb, made afresh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && dpkg -r instgen >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package check FAILED: $*" >&2
  exit 1
}

"$root/scripts/deps.sh" --package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$("$root/scripts/jobs.sh")" >/dev/null
(cd "$build" && rm -f instgen_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/instgen_*.deb)
echo "built $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
dpkg -i "$deb" >/dev/null
installed=1

version=$(sed -n 's/^project(instgen VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(/usr/bin/instgen --version)" = "instgen $version" ] || fail "instgen --version: $(/usr/bin/instgen --version)"
[ -f /usr/share/man/man1/instgen.1 ] || fail "no man page"
[ "$(command -v instgen)" = /usr/bin/instgen ] || fail "instgen is not on PATH from /usr/bin"

# The eight programs, one after another (each writes about 1 or 2.6 GB), each in a new folder.
golden_I_3000_1=473fe2811d1d578a96cd4447ea5f9d03da94fbcec1521ba531a7c42edf026675
golden_IV_5000_10=9303b5003d5d4faeff806539f8b33e9f18a07643d4a60a810ec470ded8689c67
for prog in gen_I_3000 gen_I_5000 gen_II_3000 gen_II_5000 gen_III_3000 gen_III_5000 gen_IV_3000 gen_IV_5000; do
  dir=$work/$prog
  mkdir "$dir"
  (cd "$dir" && "/usr/bin/$prog") || fail "$prog exited $?"
  prefix=${prog#gen_}_
  [ "$(cd "$dir" && ls | wc -l)" -eq 10 ] || fail "$prog wrote $(ls "$dir")"
  case $prog in
    gen_I_3000) [ "$(sha256sum <"$dir/I_3000_1.txt" | cut -d' ' -f1)" = "$golden_I_3000_1" ] || fail "I_3000_1.txt" ;;
    gen_IV_5000) [ "$(sha256sum <"$dir/IV_5000_10.txt" | cut -d' ' -f1)" = "$golden_IV_5000_10" ] || fail "IV_5000_10.txt" ;;
  esac
  grep -E "  ${prefix}[0-9]+\.txt\$" "$root/lib/canonical.sha256" >"$work/sums"
  (cd "$dir" && sha256sum --quiet -c "$work/sums") || fail "$prog: files differ from lib/canonical.sha256"
  # The installed instgen agrees, by folder.
  sel=${prog#gen_}
  instgen verify "$dir" -t "${sel%_*}" -n "${sel#*_}" | tail -1 | grep -qx "10 files: 10 OK" || fail "instgen verify $dir"
  rm -rf "$dir"
  echo "$prog: 10 files as recorded"
done

# A consumer of the installed library, compiled the pkg-config way.
c++ -std=c++20 -Wall -Wextra -Werror "$root/examples/instance_stats.cpp" -o "$work/instance_stats" \
  $(pkg-config --cflags --libs instgen)
drawn=$("$work/instance_stats" IV 300 7)
instgen generate -t IV -n 300 -i 7 --compress zst -o "$work"
loaded=$("$work/instance_stats" "$work/IV_300_7.txt.zst")
[ "$drawn" = "$loaded" ] || fail "example: drawn and loaded instances differ"
echo "example built with pkg-config --cflags --libs instgen: $(head -1 <<<"$drawn")"
echo "package check: passed"
