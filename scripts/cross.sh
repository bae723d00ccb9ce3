#!/usr/bin/env bash
# Builds the programs for other platforms with Debian's cross compilers, runs them there (Wine
# for Windows, qemu-user for ARM, RISC-V and IBM Z, natively for 32-bit x86) and checks every file
# they write against lib/canonical.sha256. On Windows and ARM it also runs instgen; on the
# 32-bit x86, RISC-V (atomics through libatomic) and the big-endian targets the unit tests.
#
# Usage: scripts/cross.sh [TARGET...] | --self-check
#   targets: windows-x86_64 windows-i686 linux-i686 linux-aarch64 linux-riscv64 linux-s390x
#            (default: all)
#   --self-check: only checks how this script counts the files that match (every run does first)
# Each target builds in build-cross/TARGET (INSTGEN_CROSS_DIR overrides build-cross). The
# programs run one at a time in a scratch folder; their ten files are hashed and deleted
# before the next program starts, so at most one program's files (2.6 GB) exist at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# How many files of the list WANT ("sum  name" lines) the list GOT holds with the same sum,
# joined by file name (in any order; files GOT has beyond WANT do not count).
matching() {
  awk 'NR == FNR { if (NF == 2) want[$2] = $1; next }
       NF == 2 && ($2 in want) && want[$2] == $1 { n++ }
       END { print n + 0 }' <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}

# The count against lists made to differ: a changed sum, a file missing, one more, another
# order, nothing at all.
self_check() {
  local want got bad=0 i
  want=$(for i in 1 2 3 4 5 6 7 8 9 10; do printf '%064d  I_3000_%d.txt\n' "$i" "$i"; done | sort -k 2)
  check() {
    local name=$1 expected=$2 got=$3 n
    n=$(matching "$want" "$got")
    [ "$n" -eq "$expected" ] || { echo "cross.sh self-check: $name counts $n, not $expected" >&2; bad=1; }
  }
  check "the same files" 10 "$want"
  check "one sum changed" 9 "$(sed '4s/^0/f/' <<<"$want")"
  check "the first sum changed" 9 "$(sed '1s/^0/f/' <<<"$want")"
  check "one file missing" 9 "$(sed '3d' <<<"$want")"
  check "one file more" 10 "$(printf '%s\n%064d  I_3000_11.txt' "$want" 11)"
  check "another order" 10 "$(sort -r <<<"$want")"
  check "no files" 0 ""
  check "all sums changed" 0 "$(sed 's/^0/1/' <<<"$want")"
  return "$bad"
}
self_check || exit 1
if [ "${1:-}" = --self-check ]; then
  echo "cross.sh self-check: passed"
  exit 0
fi

all_targets=(windows-x86_64 windows-i686 linux-i686 linux-aarch64 linux-riscv64 linux-s390x)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [ -f "$root/cmake/toolchains/$t.cmake" ] || { echo "cross.sh: unknown target $t" >&2; exit 2; }
done

"$root/scripts/deps.sh" --cross
work=${INSTGEN_CROSS_DIR:-$root/build-cross}
mkdir -p "$work"
work=$(cd "$work" && pwd)
sums=$root/lib/canonical.sha256
jobs=$("$root/scripts/jobs.sh")
mapfile -t programs < <("$root/scripts/programs.sh")
files=$(grep -c . "$sums")

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="  # quiet, and no Mono/Gecko prompts
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The command that runs a program of the target, as words to put before it.
runner() {
  case $1 in
    windows-x86_64) echo "env WINEPREFIX=$work/wine64 WINEARCH=win64 wine" ;;
    windows-i686) echo "env WINEPREFIX=$work/wine32 WINEARCH=win32 wine" ;;
    linux-i686) echo "env" ;;
    linux-aarch64) echo "qemu-aarch64" ;;
    linux-riscv64) echo "qemu-riscv64" ;;
    linux-s390x) echo "qemu-s390x" ;;
  esac
}

# Runs a program of the target: `on TARGET PROGRAM ARGS...`.
on() {
  local target=$1
  shift
  # shellcheck disable=SC2046  # the runner's words are split on purpose
  $(runner "$target") "$@" </dev/null
}

# Each Wine prefix is made once (a 32-bit program needs a prefix made with WINEARCH=win32,
# apart from the 64-bit one); wineserver -w waits until it is ready.
wine_prefix() {
  local target=$1 prefix arch
  case $target in
    windows-x86_64) prefix=$work/wine64 arch=win64 ;;
    windows-i686) prefix=$work/wine32 arch=win32 ;;
    *) return 0 ;;
  esac
  if [ ! -f "$prefix/system.reg" ]; then
    WINEPREFIX=$prefix WINEARCH=$arch wineboot --init >/dev/null 2>&1
  fi
  WINEPREFIX=$prefix wineserver -w
}

wine_stop() {
  case $1 in
    windows-x86_64) WINEPREFIX=$work/wine64 wineserver -k 2>/dev/null || true ;;
    windows-i686) WINEPREFIX=$work/wine32 wineserver -k 2>/dev/null || true ;;
  esac
}

# "sum  name" lines of the files in the current folder, sorted by name.
hash_files() {
  if command -v openssl >/dev/null; then
    # openssl uses the CPU's SHA instructions: several times faster than sha256sum.
    printf '%s\0' "$@" | xargs -0 -P "$jobs" -n 1 openssl dgst -sha256 -r | sed 's/ \*/  /'
  else
    printf '%s\0' "$@" | xargs -0 -P "$jobs" -n 1 sha256sum
  fi | sort -k 2
}

# Runs one program in an empty folder and checks its ten files; adds the number right to
# $right.
check_program() {
  local target=$1 exe=$2 prog=$3 scratch=$4
  local prefix=${prog#gen_}_ want got rc=0
  rm -rf "$scratch" && mkdir -p "$scratch"
  (cd "$scratch" && on "$target" "$exe" >../out 2>../err) || rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$target $prog exits $rc: $(head -c 300 "$scratch/../err")"
  elif [ -s "$scratch/../out" ] || [ -s "$scratch/../err" ]; then
    fail "$target $prog prints something: $(head -c 300 "$scratch/../out" "$scratch/../err")"
  fi
  want=$(grep -E "  ${prefix}[0-9]+\.txt\$" "$sums" | sort -k 2)
  got=$(cd "$scratch" && shopt -s nullglob && files=(*) && [ ${#files[@]} -gt 0 ] && hash_files "${files[@]}") || true
  rm -rf "$scratch"
  if [ "$got" != "$want" ]; then
    fail "$target $prog: files differ from lib/canonical.sha256:"
    diff <(echo "$want") <(echo "$got") | head -20 || true
  fi
  right=$((right + $(matching "$want" "$got")))
}

# instgen: standard output (binary on Windows), replacement of existing files, verify's exit
# codes, the codecs (or a clear refusal of zstd where it was built without), and the cleanup
# after Ctrl-C.
check_tool() {
  local target=$1 exe=$2 scratch=$3 zstd=$4 sum out rc
  rm -rf "$scratch" && mkdir -p "$scratch/out"
  cd "$scratch"
  sum=$(on "$target" "$exe" generate --type I --n 3000 --instances 1 --out - | hash_stdin)
  [ "$sum" = "$(canonical I_3000_1.txt)" ] || fail "$target instgen --out -: $sum"
  for run in 1 2; do  # the second run replaces the files of the first
    on "$target" "$exe" generate --type II,IV --n 3000 --instances 2 --jobs 2 --out out \
      || fail "$target instgen generate, run $run"
  done
  [ "$(cd out && hash_files *)" = "$(grep -E '  (II|IV)_3000_2\.txt$' "$sums" | sort -k 2)" ] \
    || fail "$target instgen generate: files differ (or were doubled)"
  [ -z "$(find out -name '.*')" ] || fail "$target instgen generate left temporaries"
  out=$(on "$target" "$exe" verify out/II_3000_2.txt out/IV_3000_2.txt) \
    || fail "$target instgen verify of good files exits $?"
  out=${out//$'\r'/}  # the report is text, with CR LF on Windows
  [ "$out" = $'out/II_3000_2.txt: OK\nout/IV_3000_2.txt: OK' ] || fail "$target verify says: $out"
  head -c 50000000 out/IV_3000_2.txt >out/IV_3000_3.txt
  rc=0 && on "$target" "$exe" verify --instance 2 out/IV_3000_3.txt >verify.out || rc=$?
  [ "$rc" -eq 1 ] && grep -q 'truncated at line' verify.out \
    || fail "$target verify of a cut file: exit $rc, $(cat verify.out)"
  rc=0 && on "$target" "$exe" verify out/missing_3000_1.txt >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 2 ] || fail "$target verify of a missing file exits $rc"
  on "$target" "$exe" generate --type III --n 3000 --instances 1 --compress gz --out out \
    || fail "$target instgen --compress gz"
  [ "$(gzip -dc out/III_3000_1.txt.gz | hash_stdin)" = "$(canonical III_3000_1.txt)" ] \
    || fail "$target instgen --compress gz: wrong text"
  on "$target" "$exe" verify out/III_3000_1.txt.gz >/dev/null || fail "$target verify of .gz"
  rc=0 && on "$target" "$exe" generate --type I --n 3000 --instances 1 --compress zst \
    --out out 2>zst.err || rc=$?
  if $zstd; then
    [ "$rc" -eq 0 ] && [ "$(zstd -dc out/I_3000_1.txt.zst | hash_stdin)" = "$(canonical I_3000_1.txt)" ] \
      || fail "$target instgen --compress zst: exit $rc, $(cat zst.err)"
    on "$target" "$exe" verify out/I_3000_1.txt.zst >/dev/null || fail "$target verify of .zst"
  else
    [ "$rc" -eq 2 ] && grep -qi 'zstd' zst.err || fail "$target --compress zst: exit $rc, $(cat zst.err)"
  fi
  # Ctrl-C on a terminal (a pseudo-terminal; Wine turns ^C into the console event) ends the
  # run with 130 and leaves no temporary behind.
  mkdir cc
  local cmd
  # The shell around it catches SIGINT, so that it reports how the run ended (its children get
  # the default action back: a trapped signal is not inherited).
  cmd="trap : INT; $(runner "$target") $(printf %q "$exe") generate --type I --n 20000 --instances 1 --jobs 1 --no-progress --out cc; echo status=\$?"
  cmd="bash -c $(printf %q "$cmd")"
  # ^C once the file is being written: a named temporary, or on Linux an unnamed one, seen
  # among the open files of the process.
  local dir=$PWD/cc
  script -qefc "$cmd" /dev/null >cc.log 2>&1 < <(
    for _ in $(seq 300); do
      compgen -G 'cc/.I_20000_1.txt*' >/dev/null && break
      [ -n "$(find /proc/[0-9]*/fd -lname "$dir/*" -print -quit 2>/dev/null)" ] && break
      sleep 0.1
    done
    printf '\003'
    sleep 20
  ) || true
  grep -q 'status=130' cc.log || fail "$target Ctrl-C: $(tr -d '\r' <cc.log | tail -c 300)"
  [ -z "$(ls -A cc)" ] || fail "$target Ctrl-C left $(ls -A cc)"
  cd "$root"
  rm -rf "$scratch"
}

hash_stdin() {
  if command -v openssl >/dev/null; then openssl dgst -sha256 -r; else sha256sum; fi | cut -d' ' -f1
}
canonical() { grep -E "  $1\$" "$sums" | cut -d' ' -f1; }

summary=()
for target in "${targets[@]}"; do
  start=$SECONDS
  build=$work/$target
  exe_suffix=
  opts=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake")
  build_targets=("${programs[@]}")
  tool=false tests=false zstd=false
  case $target in
    windows-* | linux-aarch64)
      tool=true
      # CLI11 is header-only; its headers are given alone, without the rest of /usr/include.
      mkdir -p "$build/cli11"
      ln -sfn /usr/include/CLI "$build/cli11/CLI"
      opts+=(-DINSTGEN_TOOL=ON -DZLIB_USE_STATIC_LIBS=ON -DCLI11_INCLUDE_DIR="$build/cli11")
      build_targets+=(instgen)
      ;;&
    windows-*)
      # Debian has no zstd for mingw-w64: instgen is built with gzip only.
      exe_suffix=.exe zstd=false
      opts+=(-DINSTGEN_ZSTD=OFF)
      ;;&
    linux-aarch64)
      # zstd and zlib for arm64 are Debian's own (multiarch: libzstd-dev:arm64,
      # zlib1g-dev:arm64), outside the cross compiler's root.
      zstd=true
      opts+=(-Dzstd_DIR=/usr/lib/aarch64-linux-gnu/cmake/zstd -DZSTD_USE_STATIC_LIBS=ON
        -DZLIB_INCLUDE_DIR=/usr/include -DZLIB_LIBRARY=/usr/lib/aarch64-linux-gnu/libz.a)
      ;;&
    windows-i686 | linux-i686 | linux-riscv64 | linux-s390x)
      # The home platform, the other x87 target, the one whose small atomics are calls into
      # libatomic and the big-endian one also run the unit tests, with googletest built from
      # Debian's sources for the target.
      tests=true
      opts+=(-DBUILD_TESTING=ON -DINSTGEN_GTEST_SOURCE=/usr/src/googletest)
      build_targets+=(unit_tests)
      ;;&
    linux-i686 | linux-riscv64 | linux-s390x) opts+=(-DINSTGEN_TOOL=OFF -DINSTGEN_LIBRARY=OFF) ;;&
    *) $tests || opts+=(-DBUILD_TESTING=OFF) ;;
  esac
  echo "== $target: build"
  cmake -S "$root" -B "$build" "${opts[@]}" >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; fail "$target: configure"; continue; }
  cmake --build "$build" -j "$jobs" --target "${build_targets[@]}" >"$build.build.log" 2>&1 \
    || { tail -40 "$build.build.log"; fail "$target: build"; continue; }
  built=$((SECONDS - start))
  wine_prefix "$target"
  if $tests; then
    echo "== $target: unit tests"
    on "$target" "$build/bin/unit_tests$exe_suffix" --gtest_brief=1 >"$build.unit.log" 2>&1 \
      || { tail -40 "$build.unit.log"; fail "$target: unit tests"; }
    grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$build.unit.log" | sed "s/^/$target unit tests: /" || true
  fi
  echo "== $target: the ${#programs[@]} programs"
  right=0
  for p in "${programs[@]}"; do
    check_program "$target" "$build/bin/$p$exe_suffix" "$p" "$work/run-$target/files"
  done
  echo "$target: $right of $files files match lib/canonical.sha256"
  [ "$right" -eq "$files" ] || fail "$target: $right of $files files right"
  if $tool; then
    echo "== $target: instgen generate, verify, Ctrl-C"
    check_tool "$target" "$build/bin/instgen$exe_suffix" "$work/run-$target/tool" "$zstd"
  fi
  wine_stop "$target"
  rm -rf "$work/run-$target"
  summary+=("$(printf '%-16s %3d/%d files  build %4ds  total %4ds' "$target" "$right" "$files" "$built" $((SECONDS - start)))")
done
printf '%s\n' "${summary[@]}"
echo "cross: $failures failure(s)"
[ "$failures" -eq 0 ]
