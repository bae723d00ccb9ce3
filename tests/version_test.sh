#!/usr/bin/env bash
# The version is set once, in project() of CMakeLists.txt; everything that states it agrees:
#   - the Python metadata (setup.py --version, which pyproject.toml leaves the version to);
#   - CITATION.cff's version, and its date-released, the date of CHANGELOG.md's top entry;
#   - CHANGELOG.md's top entry (the entries newest first, by version and by date);
#   - the Rust crates' Cargo.toml (bindings/rust);
#   - the man page instgen(1), and the minimum version examples/ asks find_package() for
#     (the CMake package accepts the same MAJOR.MINOR only);
#   - every shared library name libinstgen.so.X.Y and runtime package libinstgenX.Y that
#     README.md, docs/ and the man pages name;
#   - given the build: `instgen --version` and the library's SONAME (or, for a static build,
#     the SOVERSION it would have). The Python module's __version__ is the library's
#     (python/tests/test_version.py).
# A self-check first: each of those files spoiled in a copy is reported, and nothing else (a
# version moved in CMakeLists.txt alone is reported by everything that states it).
# Usage: version_test.sh SOURCE_DIR [INSTGEN LIBRARY_FILE SOVERSION]
set -u
usage='usage: version_test.sh SOURCE_DIR [INSTGEN LIBRARY_FILE SOVERSION]'
source_dir=${1:?$usage}
instgen=${2:-}
library=${3:-}
soversion=${4:-}
python=${PYTHON:-python3}

# Prints one line for each statement of the version in folder $1 that disagrees with
# project(); prints the version itself first.
check_sources() {
  local dir=$1 v major_minor top top_date cff_date got
  v=$(sed -n 's/^project(instgen VERSION \([0-9]*\.[0-9]*\.[0-9]*\)[ )].*/\1/p' "$dir/CMakeLists.txt")
  if [ -z "$v" ]; then
    echo "CMakeLists.txt: no project(instgen VERSION X.Y.Z ...)"
    return
  fi
  echo "version $v"
  major_minor=${v%.*}
  got=$(cd "$dir" && "$python" setup.py --version 2>/dev/null | tail -1)
  [ "$got" = "$v" ] || echo "setup.py --version: '$got'"
  grep -qE '^dynamic = \[.*"version"' "$dir/pyproject.toml" ||
    echo "pyproject.toml: the version is not left to setup.py (dynamic = [\"version\"])"

  # "## X.Y.Z — YYYY-MM-DD", newest first.
  local entries
  entries=$(sed -n 's/^## \([0-9][0-9.]*\) — \([0-9-]*\)$/\1 \2/p' "$dir/CHANGELOG.md")
  top=$(head -1 <<<"$entries" | cut -d' ' -f1)
  top_date=$(head -1 <<<"$entries" | cut -d' ' -f2)
  [ "$top" = "$v" ] || echo "CHANGELOG.md: the top entry is '$top'"
  local sorted
  sorted=$(sort -t' ' -k1,1Vr -k2,2r <<<"$entries")
  [ "$sorted" = "$entries" ] || echo "CHANGELOG.md: entries not newest first: $(tr '\n' ' ' <<<"$entries")"
  [ "$(cut -d' ' -f2 <<<"$entries" | sort -r)" = "$(cut -d' ' -f2 <<<"$entries")" ] ||
    echo "CHANGELOG.md: dates not newest first"

  got=$(sed -n 's/^version: *"\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$dir/CITATION.cff")
  [ "$got" = "$v" ] || echo "CITATION.cff: version '$got'"
  cff_date=$(sed -n 's/^date-released: *"\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$dir/CITATION.cff")
  [ -n "$top_date" ] && [ "$cff_date" = "$top_date" ] ||
    echo "CITATION.cff: date-released '$cff_date', the top entry of CHANGELOG.md '$top_date'"

  local crate
  for crate in instgen-sys instgen; do
    got=$(sed -n 's/^version = "\(.*\)"$/\1/p' "$dir/bindings/rust/$crate/Cargo.toml")
    [ "$got" = "$v" ] || echo "bindings/rust/$crate/Cargo.toml: version '$got'"
  done

  got=$(sed -n '1s/^\.TH .*"instgen \([^"]*\)".*/\1/p' "$dir/man/instgen.1")
  [ "$got" = "$v" ] || echo "man/instgen.1: .TH says '$got'"
  got=$(sed -n 's/.*find_package(instgen \([0-9.]*\) .*/\1/p' "$dir/examples/CMakeLists.txt")
  [ "$got" = "$major_minor" ] || echo "examples/CMakeLists.txt: find_package(instgen '$got')"

  local page
  for page in "$dir"/README.md "$dir"/docs/*.md "$dir"/man/*.1 "$dir"/man/*.1.in; do
    [ -f "$page" ] || continue
    grep -noE 'libinstgen(\.so\.)?[0-9]+\.[0-9]+' "$page" | while IFS=: read -r line name; do
      [ "${name#libinstgen}" = "$major_minor" ] || [ "${name#libinstgen.so.}" = "$major_minor" ] ||
        echo "${page#"$dir"/}:$line: $name"
    done
  done
}

bad=0
fail() {
  echo "$*"
  bad=1
}

# The self-check: each spoiling of a copy, and the one report it must give.
files=(CMakeLists.txt setup.py pyproject.toml CHANGELOG.md CITATION.cff man/instgen.1
  examples/CMakeLists.txt README.md docs/library.md bindings/rust/instgen-sys/Cargo.toml
  bindings/rust/instgen/Cargo.toml)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
# shellcheck disable=SC2016  # sed expressions, not the shell's
spoilings=(
  'CITATION.cff|s/^version: .*/version: 9.9.9/|CITATION.cff: version'
  'CITATION.cff|s/^date-released: .*/date-released: "1999-01-01"/|CITATION.cff: date-released'
  'CHANGELOG.md|0,/^## [0-9]/s/^## [0-9.]* —/## 9.9.9 —/|CHANGELOG.md: the top entry'
  'CHANGELOG.md|s/^## 0\.1\.0 — .*/## 0.1.0 — 2999-01-01/|CHANGELOG.md: dates not newest first'
  'man/instgen.1|1s/"instgen [^"]*"/"instgen 9.9.9"/|man/instgen.1: .TH'
  'bindings/rust/instgen/Cargo.toml|s/^version = .*/version = "9.9.9"/|bindings/rust/instgen/Cargo.toml: version'
  'bindings/rust/instgen-sys/Cargo.toml|s/^version = .*/version = "0.0.1"/|bindings/rust/instgen-sys/Cargo.toml: version'
  'examples/CMakeLists.txt|s/find_package(instgen [0-9.]*/find_package(instgen 9.9/|examples/CMakeLists.txt'
  'README.md|$a libinstgen.so.9.9|README.md:'
  'docs/library.md|$a `libinstgen9.9`|docs/library.md:'
  'pyproject.toml|s/^dynamic = .*/version = "9.9.9"/|pyproject.toml|many'
  'CMakeLists.txt|s/^project(instgen VERSION [0-9.]*/project(instgen VERSION 9.9.9/|CHANGELOG.md: the top entry|many'
)
for f in "${files[@]}"; do
  mkdir -p "$copy/$(dirname "$f")"
  cp "$source_dir/$f" "$copy/$f"
done
clean=$(check_sources "$copy" | tail -n +2)
# A tree that disagrees already is reported below; its spoilings would only say so again.
[ -z "$clean" ] || spoilings=()
for row in "${spoilings[@]}"; do
  IFS='|' read -r file edit want lines <<<"$row"
  cp "$source_dir/$file" "$copy/$file.orig"
  sed -i "$edit" "$copy/$file"
  cmp -s "$copy/$file" "$copy/$file.orig" && fail "self-check: '$edit' leaves $file as it was"
  out=$(check_sources "$copy" | tail -n +2)
  if [ "${lines:-one}" = one ]; then
    [[ $out == "$want"* && $out != *$'\n'* ]] || fail "self-check: $file spoiled by '$edit' gives '$out', not '$want...' alone"
  else
    grep -q "^$want" <<<"$out" || fail "self-check: $file spoiled by '$edit' gives '$out', no '$want...'"
  fi
  mv "$copy/$file.orig" "$copy/$file"
done

# The tree itself.
out=$(check_sources "$source_dir")
v=$(head -1 <<<"$out" | sed -n 's/^version //p')
[ -n "$v" ] || fail "$out"
tail -n +2 <<<"$out" | grep . && bad=1

if [ -n "$instgen" ] && [ -n "$v" ]; then
  got=$("$instgen" --version)
  [ "$got" = "instgen $v" ] || fail "instgen --version: '$got'"
  [ "$soversion" = "${v%.*}" ] || fail "the library's SOVERSION: '$soversion'"
  case $library in
    *.so | *.so.*)
      got=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
      [ "$got" = "libinstgen.so.${v%.*}" ] || fail "$library: SONAME '$got'"
      ;;
  esac
fi
[ "$bad" -eq 0 ] && echo "version $v: CMake, setup.py, CITATION.cff, CHANGELOG.md, the man page, the docs, instgen and the library agree"
exit "$bad"
