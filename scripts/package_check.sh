#!/usr/bin/env bash
# Builds the Debian packages (instgen, libinstgen-dev, libinstgen<SOVERSION>, python3-instgen),
# has lintian check them (any error fails), installs libinstgen-dev where no other development
# package is (scripts/dev_package_check.sh, in a throwaway overlay of /) and builds the example
# there, then installs all of them with dpkg -i and uses what they
# installed as a user would: instgen --version, the man pages, every program in a
# temporary folder (their files against the home platform's golden sums and the recorded
# ones), the example of examples/ built against libinstgen-dev with CMake (static and shared)
# and with pkg-config, and the Python module. Removes the packages again, and checks that they
# left nothing behind. Needs root (dpkg -i).
#
# Usage: scripts/package_check.sh [BUILD_DIR]   (default build-deb, made afresh; the shared
# library is built beside it, in BUILD_DIR-shared)
# The packages' maintainer: INSTGEN_PACKAGE_MAINTAINER="Name <address>", else DEBFULLNAME and
# DEBEMAIL, else the author of the last commit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
shared_build=$build-shared
work=$(mktemp -d)
packages=()
cleanup() {
  [ ${#packages[@]} -gt 0 ] && dpkg --purge "${packages[@]}" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package check FAILED: $*" >&2
  exit 1
}

"$root/scripts/deps.sh" --python --package
jobs=$("$root/scripts/jobs.sh")

maintainer=${INSTGEN_PACKAGE_MAINTAINER:-}
if [ -z "$maintainer" ] && [ -n "${DEBEMAIL:-}" ]; then
  maintainer="${DEBFULLNAME:-The instgen developers} <$DEBEMAIL>"
fi
if [ -z "$maintainer" ]; then
  maintainer=$(git -C "$root" log -1 --format='%an <%ae>' 2>/dev/null) \
    || fail "no maintainer: set INSTGEN_PACKAGE_MAINTAINER=\"Name <address>\" (or DEBFULLNAME and DEBEMAIL)"
fi

# Debian's hardening flags (fortified functions, read-only relocations bound at start), as a
# distribution builds with; the optimisation and debug options stay the build type's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | tr ' ' '\n' | grep -vE '^-(g|O[0-9s]?)$' | tr '\n' ' ')"
ldflags=$(dpkg-buildflags --get LDFLAGS)
common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" "-DINSTGEN_PACKAGE_MAINTAINER=$maintainer")
rm -rf "$build" "$shared_build"
cmake -S "$root" -B "$shared_build" "${common[@]}" -DBUILD_SHARED_LIBS=ON -DINSTGEN_TOOL=OFF \
  -DINSTGEN_PROGRAMS=OFF >/dev/null
cmake --build "$shared_build" -j "$jobs" >/dev/null
cmake -S "$root" -B "$build" "${common[@]}" -DINSTGEN_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 \
  -DINSTGEN_PYTHON_INSTALL_DIR=lib/python3/dist-packages -DINSTGEN_PYTHON_COMMAND=OFF \
  -DINSTGEN_PACKAGE_SHARED_BUILD="$shared_build" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
(cd "$build" && rm -f ./*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 4 ] || fail "expected 4 packages, got: ${debs[*]}"
for deb in "${debs[@]}"; do
  echo "built $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

# lintian: errors fail the check; warnings and notes are listed by tag.
lintian_out=$work/lintian.txt
rc=0 && lintian --fail-on error --display-info --pedantic "${debs[@]}" >"$lintian_out" 2>&1 || rc=$?
echo "lintian (exit $rc):"
grep -E '^[EWIPX]: ' "$lintian_out" | sed 's/ \[.*//' | sort | uniq -c | sed 's/^/  /' || echo "  no tags"
[ "$rc" -eq 0 ] || fail "lintian reports errors: $(grep '^E: ' "$lintian_out" | head -5)"

version=$(sed -n 's/^project(instgen VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
runtime_deb=$(printf '%s\n' "${debs[@]}" | grep "/libinstgen${version%.*}_") ||
  fail "no runtime package libinstgen${version%.*} for version $version"
dev_deb=$(printf '%s\n' "${debs[@]}" | grep '/libinstgen-dev_')
"$root/scripts/dev_package_check.sh" "$dev_deb" "$runtime_deb"

mapfile -t packages < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done)
dpkg -i "${debs[@]}" >/dev/null

# libinstgen-dev depends on what its files require: for each module instgen.pc requires, the
# package its instgen_codec() line in lib/CMakeLists.txt names, which must be the package
# that installed the module's .pc; and pkg-config, which reads instgen.pc and which the CMake
# package calls for the codecs it finds by pkg-config.
depends=" $(dpkg-deb -f "$dev_deb" Depends | sed 's/ *([^)]*)//g; s/,/ /g') "
requires=$(pkg-config --print-requires instgen | tr "\n" " ") || fail "pkg-config instgen: not found"
[ -n "$requires" ] || fail "instgen.pc requires no module"
for module in $requires pkg-config; do
  if [ "$module" = pkg-config ]; then
    package=pkg-config
  else
    package=$(grep -oE "PC $module DEBIAN [^ )]+" "$root/lib/CMakeLists.txt" | cut -d' ' -f4)
    [ -n "$package" ] || fail "instgen.pc requires $module, which no instgen_codec() line in lib/CMakeLists.txt names"
    pc=$(pkg-config --variable=pcfiledir "$module")/$module.pc
    owner=$(dpkg -S "$pc" | cut -d: -f1)
    [ "$owner" = "$package" ] || fail "$pc is installed by $owner, not $package as lib/CMakeLists.txt says"
  fi
  [[ $depends == *" $package "* ]] || fail "libinstgen-dev does not depend on $package (for $module): Depends:$depends"
done
config=$(dpkg -L libinstgen-dev | grep '/instgenConfig\.cmake$')
grep -q 'find_dependency(PkgConfig)' "$config" && { [[ $depends == *" pkg-config "* ]] || fail "$config calls pkg-config"; }
echo "libinstgen-dev depends on what instgen.pc requires (${requires% }) and on pkg-config"

[ "$(/usr/bin/instgen --version)" = "instgen $version" ] || fail "instgen --version: $(/usr/bin/instgen --version)"
[ "$(command -v instgen)" = /usr/bin/instgen ] || fail "instgen is not on PATH from /usr/bin"
man1=/usr/share/man/man1
for page in instgen gen $("$root/scripts/programs.sh"); do
  gzip -t "$man1/$page.1.gz" 2>/dev/null || fail "no man page $page(1)"
done
gzip -dc "$man1/gen_II_3000.1.gz" | grep -q 'take no arguments' || fail "gen_II_3000(1) is not the programs' page"
# The shell completion scripts, where each shell looks for them (cmake/completion.cmake); bash
# completes a subcommand from its own.
for script in bash-completion/completions/instgen zsh/vendor-completions/_instgen fish/vendor_completions.d/instgen.fish; do
  [ -s "/usr/share/$script" ] || fail "no completion script /usr/share/$script"
done
# shellcheck disable=SC2016
completed=$(bash -c 'source /usr/share/bash-completion/completions/instgen; COMP_WORDS=(instgen gen); COMP_CWORD=1; _instgen; echo "${COMPREPLY[*]}"')
[ "$completed" = generate ] || fail "bash completes 'instgen gen' as '$completed'"
# The runtime package holds the shared library under the SONAME its name says.
so=$(dpkg -L "libinstgen${version%.*}" | grep "/libinstgen\.so\.${version%.*}\$") || fail "no libinstgen.so.${version%.*}"
soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libinstgen.so.${version%.*}" ] || fail "$so: SONAME $soname"
echo "libinstgen${version%.*}: $so, SONAME $soname"
# The pages, as the source has them, and the releases' changelog.
doc=/usr/share/doc/instgen
for page in README.md docs/*.md; do
  gzip -dc "$doc/$page.gz" 2>/dev/null | cmp -s - "$root/$page" || fail "$doc/$page.gz is not $page"
done
gzip -dc "$doc/changelog.gz" | cmp -s - "$root/CHANGELOG.md" || fail "$doc/changelog.gz is not CHANGELOG.md"
for picture in "$root"/docs/instances/*.svg; do
  cmp -s "$picture" "$doc/docs/instances/$(basename "$picture")" || fail "$doc: no docs/instances/$(basename "$picture")"
done
echo "$doc: README.md, docs/ and the changelog"
# python3-instgen suggests the Debian packages of the module's extras, which apt knows.
python_deb=$(printf '%s\n' "${debs[@]}" | grep '/python3-instgen_')
suggests=$(dpkg-deb -f "$python_deb" Suggests)
for p in python3-scipy python3-networkx; do
  [[ ", $suggests," == *", $p,"* ]] || fail "python3-instgen does not suggest $p: $suggests"
done
for p in ${suggests//,/ }; do
  apt-cache show "$p" >/dev/null 2>&1 || fail "python3-instgen suggests $p, which apt does not know"
done
echo "python3-instgen suggests $suggests"

# The programs, one after another (each writes about 1 or 2.6 GB), each in a new folder.
golden_I_3000_1=473fe2811d1d578a96cd4447ea5f9d03da94fbcec1521ba531a7c42edf026675
golden_IV_5000_10=9303b5003d5d4faeff806539f8b33e9f18a07643d4a60a810ec470ded8689c67
for prog in $("$root/scripts/programs.sh"); do
  dir=$work/$prog
  mkdir "$dir"
  (cd "$dir" && "/usr/bin/$prog") || fail "$prog exited $?"
  prefix=${prog#gen_}_
  grep -E "  ${prefix}[0-9]+\.txt\$" "$root/lib/canonical.sha256" >"$work/sums"
  [ "$(cd "$dir" && ls | wc -l)" -eq "$(wc -l <"$work/sums")" ] || fail "$prog wrote $(ls "$dir")"
  case $prog in
    gen_I_3000) [ "$(sha256sum <"$dir/I_3000_1.txt" | cut -d' ' -f1)" = "$golden_I_3000_1" ] || fail "I_3000_1.txt" ;;
    gen_IV_5000) [ "$(sha256sum <"$dir/IV_5000_10.txt" | cut -d' ' -f1)" = "$golden_IV_5000_10" ] || fail "IV_5000_10.txt" ;;
  esac
  (cd "$dir" && sha256sum --quiet -c "$work/sums") || fail "$prog: files differ from lib/canonical.sha256"
  # The installed instgen agrees, by folder.
  sel=${prog#gen_}
  instgen verify -q "$dir" -t "${sel%_*}" -n "${sel#*_}" || fail "instgen verify $dir"
  rm -rf "$dir"
  echo "$prog: $(wc -l <"$work/sums") files as recorded"
done

# The example against libinstgen-dev: with CMake, static and shared, and with pkg-config
# (which takes the shared library where both are). Type IV values are exact small integers, so
# drawn and read back they count the same.
instgen generate -t IV -n 300 -i 7 --compress zst -o "$work"
check_example() {
  local how=$1 exe=$2 kind=$3 drawn loaded
  drawn=$("$exe" IV 300 7) || fail "example ($how) exits $?"
  loaded=$("$exe" "$work/IV_300_7.txt.zst")
  [ "$drawn" = "$loaded" ] || fail "example ($how): drawn and loaded instances differ"
  if readelf -d "$exe" | grep -q 'NEEDED.*libinstgen\.so'; then
    [ "$kind" = shared ] || fail "example ($how) uses the shared library"
  else
    [ "$kind" = static ] || fail "example ($how) does not use the shared library"
  fi
  echo "example built with $how ($kind library): $(head -1 <<<"$drawn")"
}
for kind in static shared; do
  shared=OFF
  [ "$kind" = shared ] && shared=ON
  cmake -S "$root/examples" -B "$work/example-$kind" -DCMAKE_BUILD_TYPE=Release -Dinstgen_SHARED_LIBS=$shared >/dev/null
  cmake --build "$work/example-$kind" >/dev/null
  check_example "find_package(instgen)" "$work/example-$kind/instance_stats" "$kind"
  # The C example, through the C interface, says what the C++ one says.
  check_example "find_package(instgen), C" "$work/example-$kind/instance_stats_c" "$kind"
  [ "$("$work/example-$kind/instance_stats_c" IV 300 7)" = "$("$work/example-$kind/instance_stats" IV 300 7)" ] ||
    fail "the C example ($kind) says otherwise than the C++ one"
done
# shellcheck disable=SC2046  # pkg-config's words are split on purpose
c++ -std=c++20 -Wall -Wextra -Werror "$root/examples/instance_stats.cpp" -o "$work/instance_stats" \
  $(pkg-config --cflags --libs instgen)
check_example "pkg-config --cflags --libs instgen" "$work/instance_stats" shared
# shellcheck disable=SC2046
gcc -std=c99 -Wall -Wextra -pedantic -Werror "$root/examples/c/instance_stats.c" -o "$work/instance_stats_c" \
  $(pkg-config --cflags --libs instgen)
check_example "gcc -std=c99 with pkg-config" "$work/instance_stats_c" shared

# The Python module, from Debian's python3, outside the source tree.
py=$(cd / && /usr/bin/python3 -c 'import instgen; i = instgen.generate("IV", 300, 7); print(instgen.__file__, i.weights.shape[0])')
[ "$py" = "/usr/lib/python3/dist-packages/instgen/__init__.py 300" ] || fail "python3 -c 'import instgen': $py"
echo "python3-instgen: $py"

# Removed, the packages leave none of their files.
mapfile -t files < <(dpkg -L "${packages[@]}" | sort -u)
dpkg --purge "${packages[@]}" >/dev/null
packages=()
left=()
for f in "${files[@]}"; do
  [ -f "$f" ] || [ -L "$f" ] && left+=("$f")
done
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
# Nor the byte code importing the module wrote: a folder left would still import as instgen.
[ ! -e /usr/lib/python3/dist-packages/instgen ] || fail "left after removal: /usr/lib/python3/dist-packages/instgen"
(cd / && ! /usr/bin/python3 -c 'import instgen' 2>/dev/null) || fail "python3 still imports instgen after removal"
echo "removed: no file left"
echo "package check: passed"
