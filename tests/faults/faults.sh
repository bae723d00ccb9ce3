#!/usr/bin/env bash
# Failures the eight programs and `instgen generate` can meet, each really caused: the one-line
# message, exit 1, and every other file either complete or never started. The programs append
# to the final names; instgen writes a temporary file and renames it, so it must also leave
# nothing under the final name of a file it failed on, and no temporary file behind.
# Usage: faults.sh BIN_DIR SHIM_SO CANONICAL_SHA256
set -u
bin=$(cd "${1:?BIN_DIR}" && pwd) || exit 1
shim=$(realpath "${2:?SHIM_SO}")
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

# Files of the run other than the target must be complete (canonical, or verified by
# instgen for its small instances) or absent.
others_intact() {
  local dir=$1 target=$2 f sum
  for f in "$dir"/*.txt; do
    [ -e "$f" ] || continue
    [ "$(basename "$f")" = "$target" ] && continue
    if [ "$prog" = instgen ]; then
      (cd "$dir" && "$bin/instgen" verify "$(basename "$f")" >/dev/null) || { echo "  not complete: $(basename "$f")"; return 1; }
    else
      sum=$(sha256sum "$f" | cut -d' ' -f1)
      grep -q "^$sum  $(basename "$f")\$" "$sums" || { echo "  not canonical: $(basename "$f")"; return 1; }
    fi
  done
}

# program | how the target is spoiled | target | reason in the message
while IFS='|' read -r prog how target reason; do
  [ -n "$prog" ] || continue
  case_name="$prog/$how"
  limit=1000000
  [ "$prog" = instgen ] && limit=10000
  dir=$work/case
  rm -rf "$dir"
  mkdir -p "$dir"
  run=("$bin/$prog")
  [ "$prog" = instgen ] && run+=(generate --type I --n 60 --instances 1-3)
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
        run=(unshare -m sh -c 'mount --bind . . && mount -o remount,bind,ro . && cd "$PWD" && exec "$@"' sh "${run[@]}")
      else
        printf 'keep\r\n' >"$dir/$target"
        run=(unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' "$target" "${run[@]}")
      fi
      ;;
    # The shim matches any path holding the name, so it also catches instgen's temporary file.
    mid-write) run=(env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="$shim" FAIL_PATH="$target" FAIL_AFTER="$limit" FAIL_ERRNO=5 "${run[@]}") ;;
    missing-dir) run+=(--out "$target") ;;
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
  esac
  if [ "$prog" = instgen ]; then
    case $how in
      directory | full | ro-file) [ -e "$dir/$target" ] && ok || bad "$case_name: $target removed" ;;
      *) [ ! -e "$dir/$target" ] && ok || bad "$case_name: a file is left under the final name" ;;
    esac
    [ -z "$(cd "$dir" && ls -A | grep '\.tmp')" ] && ok || bad "$case_name: temporary file left: $(ls -A "$dir")"
  elif [ "$how" = mid-write ]; then
    [ "$(stat -c %s "$dir/$target")" -eq "$limit" ] && ok || bad "$case_name: expected the first $limit bytes"
  fi
done <<'TABLE'
gen_I_3000|directory|I_3000_4.txt|Is a directory
gen_IV_3000|full|IV_3000_2.txt|No space left on device
gen_II_3000|ro-dir|II_3000_1.txt|Read-only file system
gen_III_3000|ro-file|III_3000_5.txt|Read-only file system
gen_I_3000|mid-write|I_3000_7.txt|Input/output error
instgen|directory|I_60_2.txt|Is a directory
instgen|full|I_60_2.txt|No space left on device
instgen|ro-dir|I_60_1.txt|Read-only file system
instgen|ro-file|I_60_2.txt|Read-only file system
instgen|mid-write|I_60_3.txt|Input/output error
instgen|missing-dir|missing|No such file or directory
TABLE

# Reports that cannot be written are failures too, not a silent success.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
(cd "$dir" && "$bin/instgen" generate --type II --n 9 --instances 1)
for cmd in "verify II_9_1.txt|2" "list|1"; do
  args=${cmd%|*} want=${cmd#*|}
  # shellcheck disable=SC2086
  (cd "$dir" && "$bin/instgen" $args >/dev/full 2>"$work/err")
  rc=$?
  [ "$rc" -eq "$want" ] && ok || bad "instgen $args >/dev/full: exit $rc, expected $want"
  [ "$(cat "$work/err")" = "instgen: <stdout>: No space left on device" ] && ok ||
    bad "instgen $args >/dev/full: stderr '$(cat "$work/err")'"
done

echo "faults: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
