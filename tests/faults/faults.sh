#!/usr/bin/env bash
# Failures the eight programs can meet, each really caused: the one-line message, exit 1, and
# every other file either complete (its canonical SHA-256) or never started.
# Usage: faults.sh BIN_DIR SHIM_SO CANONICAL_SHA256
set -u
bin=$(cd "${1:?BIN_DIR}" && pwd) || exit 1
shim=${2:?SHIM_SO}
sums=${3:?CANONICAL_SHA256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 skipped=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# A read-only bind mount holds even against root; it needs a private mount namespace.
can_mount=0
if unshare -m sh -c "mount --bind '$work' '$work' && mount -o remount,bind,ro '$work'" 2>/dev/null; then
  can_mount=1
fi

# Files of the run other than the target must be canonical or absent.
others_intact() {
  local dir=$1 target=$2 f sum
  for f in "$dir"/*.txt; do
    [ -e "$f" ] || continue
    [ "$(basename "$f")" = "$target" ] && continue
    sum=$(sha256sum "$f" | cut -d' ' -f1)
    grep -q "^$sum  $(basename "$f")\$" "$sums" || { echo "  not canonical: $(basename "$f")"; return 1; }
  done
}

# program | how the target is spoiled | target | reason in the message
while IFS='|' read -r prog how target reason; do
  [ -n "$prog" ] || continue
  case_name="$prog/$how"
  dir=$work/case
  rm -rf "$dir"
  mkdir -p "$dir"
  run=("$bin/$prog")
  case $how in
    directory) mkdir "$dir/$target" ;;
    full) ln -s /dev/full "$dir/$target" ;;
    ro-dir | ro-file)
      if [ "$can_mount" -eq 0 ]; then
        echo "SKIPPED: $case_name (no mount namespace here)"
        skipped=$((skipped + 1))
        continue
      fi
      if [ "$how" = ro-dir ]; then
        run=(unshare -m sh -c 'mount --bind . . && mount -o remount,bind,ro . && cd "$PWD" && exec "$0"' "$bin/$prog")
      else
        printf 'keep\r\n' >"$dir/$target"
        run=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$0"' "$bin/$prog" "$target")
      fi
      ;;
    mid-write) run=(env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="$shim" FAIL_PATH="$target" FAIL_AFTER=1000000 FAIL_ERRNO=5 "$bin/$prog") ;;
  esac
  (cd "$dir" && "${run[@]}" >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 1 ] && ok || bad "$case_name: exit $rc, expected 1"
  msg="$prog: $target: $reason"
  [ "$(cat "$work/err")" = "$msg" ] && ok || bad "$case_name: stderr '$(cat "$work/err")', expected '$msg'"
  [ ! -s "$work/out" ] && ok || bad "$case_name: printed on stdout"
  others_intact "$dir" "$target" && ok || bad "$case_name: another file was damaged"
  case $how in
    ro-file) [ "$(cat "$dir/$target")" = $'keep\r' ] && ok || bad "$case_name: read-only file changed" ;;
    mid-write) [ "$(stat -c %s "$dir/$target")" -eq 1000000 ] && ok || bad "$case_name: expected the first 1000000 bytes" ;;
  esac
done <<'TABLE'
gen_I_3000|directory|I_3000_4.txt|Is a directory
gen_IV_3000|full|IV_3000_2.txt|No space left on device
gen_II_3000|ro-dir|II_3000_1.txt|Read-only file system
gen_III_3000|ro-file|III_3000_5.txt|Read-only file system
gen_I_3000|mid-write|I_3000_7.txt|Input/output error
TABLE

echo "program faults: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
