#!/usr/bin/env bash
# The real programs: golden files of the home platform, silence, ignored arguments, and a
# failure that names the program, the file and the reason; every program of the build writes
# the files of its own type and size.
# Usage: programs_test.sh BIN_DIR INSTANCES PROGRAM...  (the canonical instances per program,
# and every program gen_TYPE_N the build makes)
set -u
usage="usage: programs_test.sh BIN_DIR INSTANCES PROGRAM..."
bin=$(cd "${1:?$usage}" && pwd) || exit 1
instances=${2:?$usage}
shift 2
programs=("$@")
[ "${#programs[@]}" -gt 0 ] || { echo "$usage"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {  # name, then a command that must succeed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}

# name of program, golden file, its SHA-256, arguments to pass
golden() {
  local prog=$1 file=$2 sum=$3
  shift 3
  local dir=$work/$prog
  mkdir -p "$dir"
  (cd "$dir" && "$bin/$prog" "$@" >../out 2>../err)
  local rc=$?
  check "$prog exits 0" test "$rc" -eq 0
  check "$prog prints nothing" test ! -s "$work/out" -a ! -s "$work/err"
  local expect
  expect=$(for tt in $(seq "$instances"); do echo "${prog#gen_}_$tt.txt"; done | sort)
  check "$prog writes its $instances files" test "$(cd "$dir" && ls | sort)" = "$expect"
  check "$prog $file is the home platform's" \
    test "$(sha256sum "$dir/$file" | cut -d' ' -f1)" = "$sum"
  rm -rf "$dir"
}
golden gen_I_3000 I_3000_1.txt 473fe2811d1d578a96cd4447ea5f9d03da94fbcec1521ba531a7c42edf026675 \
  --help -x 7
golden gen_IV_5000 IV_5000_10.txt 9303b5003d5d4faeff806539f8b33e9f18a07643d4a60a810ec470ded8689c67

# prog, how to spoil the target, the target, the reason the system gives
failure() {
  local prog=$1 how=$2 target=$3 reason=$4
  local dir=$work/fail
  mkdir -p "$dir"
  case $how in
    dir) mkdir "$dir/$target" ;;
    full) ln -s /dev/full "$dir/$target" ;;
    fifo) mkfifo "$dir/$target" ;;
  esac
  # A FIFO's open would wait for a reader: the run must not.
  (cd "$dir" && timeout 60 "$bin/$prog" >../out 2>../err)
  local rc=$?
  check "$prog fails with status 1 ($how)" test "$rc" -eq 1
  check "$prog names file and reason ($how)" \
    test "$(cat "$work/err")" = "$prog: $target: $reason"
  check "$prog prints nothing on stdout ($how)" test ! -s "$work/out"
  rm -rf "$dir"
}
failure gen_I_3000 dir I_3000_4.txt "Is a directory"
failure gen_IV_3000 full IV_3000_2.txt "not a regular file"
failure gen_III_3000 fifo III_3000_3.txt "not a regular file"
failure gen_II_5000 dir II_5000_1.txt "Is a directory"

# Every program, without writing a byte: with each of its files a directory, each file it
# tries is one of its own and fails, and it stops with status 1.
for prog in "${programs[@]}"; do
  dir=$work/each
  mkdir -p "$dir"
  for tt in $(seq "$instances"); do mkdir "$dir/${prog#gen_}_$tt.txt"; done
  (cd "$dir" && "$bin/$prog" >../out 2>../err)
  rc=$?
  check "$prog fails with status 1 (all its files directories)" test "$rc" -eq 1
  check "$prog names its own files" \
    test -s "$work/err" -a -z "$(grep -v -E "^$prog: ${prog#gen_}_([1-9][0-9]*)[.]txt: Is a directory\$" "$work/err")"
  check "$prog prints nothing on stdout (all its files directories)" test ! -s "$work/out"
  rm -rf "$dir"
done

echo "programs: $passed passed, $failed failed"
test "$failed" -eq 0
