# Writes that fail, and what a run leaves and flushes. The programs append to the final
# names; instgen writes a temporary file and renames it, so it must also leave nothing under the
# final name of a file it failed on, and no temporary file behind.

# Each failure: the one-line message, exit 1, and every other file either complete or never
# started. Files of the run other than the target must be complete (canonical, or verified by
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
  # The programs append: the file failed on must hold exactly what it held before.
  [ "$prog" != instgen ] && [ "$how" = mid-write ] && printf 'keep\r\n' >"$dir/$target"
  case $how in
    directory) mkdir "$dir/$target" ;;
    full) full_device && ln -s "$device" "$dir/$target" ;;
    ro-dir | ro-file)
      if [ "$can_mount" -eq 0 ]; then
        skip "$case_name (no mount namespace here)"
        continue
      fi
      if [ "$how" = ro-dir ]; then
        run=(unshare -m sh -c 'mount --bind . . && mount -o remount,bind,ro . && cd "$PWD" && exec "$@"' sh "${run[@]}")
      else
        printf 'keep\r\n' >"$dir/$target"
        run=(unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' "$target" "${run[@]}")
      fi
      ;;
    # The shim matches any path holding the name, so it also catches instgen's temporary file,
    # named since the shim refuses unnamed ones.
    mid-write) run=(env "${preload[@]}" FAIL_PATH="$target" FAIL_AFTER="$limit" FAIL_ERRNO=5 FAIL_NO_TMPFILE=1 "${run[@]}") ;;
    # --out is made when missing, so the one that fails is under a file.
    out-under-file) printf 'x' >"$dir/plain" && run+=(--out "$target") ;;
  esac
  (cd "$dir" && "${run[@]}" >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 1 ] && ok || bad "$case_name: exit $rc, expected 1"
  msg="$prog: $target: $reason"
  # Files the programs write at once may fail together; each is named, the target first.
  [ "$(head -n 1 "$work/err")" = "$msg" ] && ok || bad "$case_name: stderr '$(cat "$work/err")', expected '$msg'"
  if [ "$prog" = instgen ]; then
    [ "$(wc -l <"$work/err")" -eq 1 ] && ok || bad "$case_name: more than one line: $(cat "$work/err")"
  else
    ! grep -qv "^$prog: [^:]*: $reason\$" "$work/err" && ok || bad "$case_name: stderr '$(cat "$work/err")'"
  fi
  [ ! -s "$work/out" ] && ok || bad "$case_name: printed on stdout"
  others_intact "$dir" "$target" && ok || bad "$case_name: another file was damaged"
  case $how in
    ro-file) [ "$(cat "$dir/$target")" = $'keep\r' ] && ok || bad "$case_name: read-only file changed" ;;
    full) [ -c "$device" ] && [ -L "$dir/$target" ] && ok || bad "$case_name: the device the link names was replaced" ;;
  esac
  if [ "$prog" = instgen ]; then
    case $how in
      directory | full | ro-file) [ -e "$dir/$target" ] && ok || bad "$case_name: $target removed" ;;
      *) [ ! -e "$dir/$target" ] && ok || bad "$case_name: a file is left under the final name" ;;
    esac
    [ -z "$(cd "$dir" && ls -A | grep '\.tmp')" ] && ok || bad "$case_name: temporary file left: $(ls -A "$dir")"
  elif [ "$how" = mid-write ]; then
    [ "$(cat "$dir/$target")" = $'keep\r' ] && ok || bad "$case_name: not cut back to what it held ($(stat -c %s "$dir/$target") bytes)"
  fi
done <<'TABLE'
gen_I_3000|directory|I_3000_4.txt|Is a directory
gen_IV_3000|full|IV_3000_2.txt|not a regular file
gen_II_3000|ro-dir|II_3000_1.txt|Read-only file system
gen_III_3000|ro-file|III_3000_5.txt|Read-only file system
gen_I_3000|mid-write|I_3000_7.txt|Input/output error
instgen|directory|I_60_2.txt|Is a directory
instgen|full|I_60_2.txt|not a regular file
instgen|ro-dir|I_60_1.txt|cannot make a temporary file in '.': Read-only file system
instgen|ro-file|I_60_2.txt|Read-only file system
instgen|mid-write|I_60_3.txt|Input/output error
instgen|out-under-file|plain/sub|Not a directory
TABLE

# A FIFO at a final name (which another user can plant where fs.protected_fifos is 0) is no
# instance file: every writer refuses it at once, by name, where its open would wait for a
# reader that never comes; the FIFO stays. Also with a reader there, which lets the open
# through.
dir=$work/case
# command | file | message
while IFS='|' read -r cmd target msg; do
  for reader in none waiting; do
    rm -rf "$dir" && mkdir -p "$dir" && mkfifo "$dir/$target"
    r=
    [ "$reader" = waiting ] && { timeout 30 cat "$dir/$target" >"$work/read" & r=$!; }
    # shellcheck disable=SC2086
    (cd "$dir" && timeout 20 $cmd >/dev/null 2>"$work/err")
    rc=$?
    name="FIFO at a final name ($reader reader), $cmd"
    [ "$rc" -eq 1 ] && ok || bad "$name: exit $rc"
    [ "$(head -n 1 "$work/err")" = "$msg: not a regular file" ] && ok || bad "$name: stderr '$(cat "$work/err")'"
    [ -p "$dir/$target" ] && ok || bad "$name: the FIFO was replaced"
    if [ -n "$r" ]; then
      # The reader ends when the writer's open came and went; or here, when none came.
      kill "$r" 2>/dev/null
      wait "$r"
      [ ! -s "$work/read" ] && ok || bad "$name: wrote into the FIFO"
    fi
  done
done <<TABLE
$bin/gen_I_3000|I_3000_4.txt|gen_I_3000: I_3000_4.txt
$bin/instgen generate --type I --n 60 --instances 1|I_60_1.txt|instgen: I_60_1.txt
$bin/instgen generate --type I --n 60 --instances 1 --append|I_60_1.txt|instgen: I_60_1.txt
$bin/instgen generate --type I --n 60 --instances 1 --append --no-wait|I_60_1.txt|instgen: I_60_1.txt
TABLE

# Reports that cannot be written are failures too, not a silent success, and the reason is the
# one the write met, also when a worker thread made it (list --sha256 prints from them).
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
(cd "$dir" && "$bin/instgen" generate --type II --n 9 --instances 1)
full_device
for cmd in "verify II_9_1.txt|2" "verify II_9_1.txt II_9_1.txt II_9_1.txt --jobs 3|2" "list|1" \
  "list --type I --n 9 --instances 1-5000 --jobs 4|1" "list --sha256|1" "list --sha256 --jobs 4|1" \
  "help|1" "help list|1" "--help|1" "--version|1"; do
  args=${cmd%|*} want=${cmd#*|}
  # shellcheck disable=SC2086
  (cd "$dir" && "$bin/instgen" $args >"$device" 2>"$work/err")
  rc=$?
  [ "$rc" -eq "$want" ] && ok || bad "instgen $args >full: exit $rc, expected $want"
  [ "$(cat "$work/err")" = "instgen: write error: No space left on device" ] && ok ||
    bad "instgen $args >full: stderr '$(cat "$work/err")'"
done

# Appending is all or nothing: after a failure each file of the run holds exactly what it held
# before (here "keep"), or that followed by its complete new instance; every file the run
# failed on is named on its own line and holds just "keep"; no temporary is left. The failures
# are real: a small file system that fills while several files are written at once (instgen
# with --force, past its check of the free space), and the file size limit (whose signal the
# programs ignore, so that the write fails with EFBIG).
# Prints "NAME absent", "NAME kept", "NAME appended", "NAME replaced" (by a complete copy) or
# "NAME damaged" for each file of the selection in $PWD.
classify() {
  local prog=$1 f want got
  for f in $(files_of "$prog"); do
    if [ ! -e "$f" ]; then
      echo "$f absent"
      continue
    fi
    if [ "$(cat "$f" 2>/dev/null)" = $'keep\r' ]; then
      echo "$f kept"
      continue
    fi
    got=$(tail -c +7 "$f" | sha256sum | cut -d' ' -f1)
    if [ "$prog" = instgen ]; then
      want=$("$bin/instgen" generate --type I --n 400 --instances "$(echo "$f" | sed 's/^I_400_\([0-9]*\).txt$/\1/')" --out - | sha256sum | cut -d' ' -f1)
    else
      want=$(grep "  $f\$" "$sums" | cut -d' ' -f1)
    fi
    if head -c 6 "$f" | cmp -s - <(printf '%s' "$keep") && [ "$got" = "$want" ]; then
      echo "$f appended"
    elif [ "$(sha256sum <"$f" | cut -d' ' -f1)" = "$want" ]; then
      echo "$f replaced"
    else
      echo "$f damaged"
    fi
  done
}
files_of() {
  if [ "$1" = instgen ]; then printf 'I_400_%s.txt\n' 1 2 3 4 5 6; else printf "${1#gen_}_%s.txt\n" 1 2 3 4 5 6 7 8 9 10; fi
}
# Fills the files (unless BEFORE is none), runs the command, keeps its status and stderr, and
# classifies the files. Usage: append_run BEFORE PROG COMMAND...
append_run() {
  local before=$1 prog=$2 f
  shift 2
  [ "$before" = keep ] && for f in $(files_of "$prog"); do printf '%s' "$keep" >"$f"; done
  "$@" >"$work/out" 2>"$work/err"
  echo $? >"$work/rc"
  classify "$prog" >"$work/state"
  ls -A | grep '\.tmp' >"$work/temps"
}
export -f classify files_of append_run
export bin sums keep work

# name | file system size (tmpfs), or - | file size limit in KiB, or - | files before: keep or
# none | program | command
while IFS='|' read -r name fs fsize before prog cmd; do
  [ -n "$name" ] || continue
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir"
  runner=(bash -c 'cd "$0" && append_run "$@"' "$dir")
  if [ "$fs" != - ]; then
    [ "$can_mount" -eq 0 ] && { skip "$name (no mount namespace here)"; continue; }
    runner=(unshare -m bash -c 'mount -t tmpfs -o size="$1" tmpfs "$0" && cd "$0" && shift 2 && append_run "$@"' "$dir" "$fs" x)
  fi
  [ "$fsize" != - ] && runner=(bash -c 'ulimit -f "$0" && exec "$@"' "$fsize" "${runner[@]}")
  # shellcheck disable=SC2086
  "${runner[@]}" "$before" "$prog" $cmd
  rc=$(cat "$work/rc")
  [ "$rc" -eq 1 ] && ok || bad "$name: exit $rc, expected 1"
  # Appending never replaces; replacing never appends; a file that was not there is made whole
  # or not at all.
  wrong=damaged
  case $before/$cmd in none/*) wrong+='\|kept\|appended' ;; */*--append* | */*gen_*) wrong+='\|replaced' ;; *) wrong+='\|appended' ;; esac
  as_was=kept
  [ "$before" = none ] && as_was=absent
  grep -q "$wrong" "$work/state" && bad "$name: $(grep "$wrong" "$work/state" | tr '\n' ' ')" || ok
  [ -s "$work/temps" ] && bad "$name: temporary left: $(cat "$work/temps")" || ok
  [ -s "$work/err" ] && ok || bad "$name: no message"
  while read -r line; do
    f=$(echo "$line" | sed -n "s/^${prog%% *}: \(.*\): \(No space left on device\|File too large\)\$/\1/p")
    if [ -z "$f" ]; then
      bad "$name: unexpected message '$line'"
    else
      grep -qx "$f $as_was" "$work/state" && ok || bad "$name: $f named but not as it was"
    fi
  done <"$work/err"
done <<TABLE
gen_I_3000 on a file system that fills|200m|-|keep|gen_I_3000|$bin/gen_I_3000
gen_I_3000 on a file system that fills, no files before|200m|-|none|gen_I_3000|$bin/gen_I_3000
gen_I_3000 past the file size limit|-|1000|keep|gen_I_3000|$bin/gen_I_3000
instgen --append on a file system that fills|5m|-|keep|instgen|$bin/instgen generate --type I --n 400 --instances 1-6 --append --jobs 6 --force
instgen --append past the file size limit|-|500|keep|instgen|$bin/instgen generate --type I --n 400 --instances 1-6 --append --jobs 6
instgen replacing on a file system that fills|5m|-|keep|instgen|$bin/instgen generate --type I --n 400 --instances 1-6 --jobs 6 --force
TABLE

# --out a link to nothing says so.
rm -rf "$dir" && mkdir -p "$dir" && ln -s nowhere "$dir/out"
"$bin/instgen" generate --type I --n 60 --instances 1 --out "$dir/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] && [ "$(cat "$work/err")" = "instgen: $dir/out: a link to 'nowhere', which does not exist" ] && ok ||
  bad "--out a dangling link: exit $rc, '$(cat "$work/err")'"

# The free-space check on a small file system: replacing three files needs room for a new
# file beside each old one being replaced, so a tmpfs they fill is refused before anything is
# written; files that take no blocks (sparse) free nothing.
if [ "$can_mount" -eq 1 ]; then
  # how the three files are made | jobs
  while IFS='|' read -r how jobs; do
    dir=$work/case
    rm -rf "$dir" && mkdir -p "$dir"
    unshare -m bash -c '
      mount -t tmpfs -o size=300m tmpfs "$0" && cd "$0" || exit 9
      if [ "$1" = real ]; then "$2/instgen" generate --type I --n 3000 --instances 1-3 --no-progress || exit 9
      else for k in 1 2 3; do truncate -s 91190442 I_3000_$k.txt; done; head -c 250m /dev/zero >filler; fi
      before=$(sha256sum I_3000_*.txt)
      "$2/instgen" generate --type I --n 3000 --instances 1-3 --jobs "$3" --no-progress 2>"$4/err"
      echo $? >"$4/rc"
      [ "$before" = "$(sha256sum I_3000_*.txt)" ] && [ -z "$(ls -A | grep "^\.")" ]
    ' "$dir" "$how" "$bin" "$jobs" "$work"
    intact=$?
    rc=$(cat "$work/rc" 2>/dev/null)
    [ "$rc" = 1 ] && ok || bad "free space, $how files, --jobs $jobs: exit $rc ($(cat "$work/err"))"
    grep -q "^instgen: .*/: needs [0-9.]* MB, [0-9.]* MB free (--force writes anyway)\$" "$work/err" && ok ||
      bad "free space, $how files, --jobs $jobs: stderr '$(cat "$work/err")'"
    [ "$intact" -eq 0 ] && ok || bad "free space, $how files, --jobs $jobs: the files changed"
  done <<'TABLE'
real|3
real|1
sparse|1
TABLE
else
  skip "free space on a small file system (no mount namespace here)"
fi

# --sync: each file's data and its folder are flushed before success is reported (the calls as
# strace sees them), replacing and appending; without it nothing is flushed.
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir"
  for sync in --sync ""; do
    for mode in "" --append; do
      # The leak checker cannot run under ptrace: a sanitizer build leaves it off here.
      # shellcheck disable=SC2086
      strace -f -qq -e trace=fdatasync,fsync -o "$work/trace" \
        env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$bin/instgen" generate --type I --n 60 --instances 1-2 $mode $sync --no-progress --out "$dir" 2>"$work/err"
      rc=$?
      name="generate ${mode:-replacing} ${sync:-without --sync}"
      [ "$rc" -eq 0 ] && ok || bad "$name: exit $rc ($(cat "$work/err"))"
      data=$(grep -c 'fdatasync(' "$work/trace")
      folders=$(grep -c 'fsync(' "$work/trace")
      if [ -n "$sync" ]; then
        [ "$data" -ge 2 ] && [ "$folders" -ge 1 ] && ok || bad "$name: $data data and $folders folder flushes"
      else
        [ "$data" -eq 0 ] && [ "$folders" -eq 0 ] && ok || bad "$name: $data data and $folders folder flushes"
      fi
    done
    (cd "$dir" && "$bin/instgen" verify I_60_1.txt I_60_2.txt | grep -c ': holds 2 copies$' | grep -qx 2) && ok ||
      bad "generate ${sync:-without --sync}: the files are not the two copies written"
  done
else
  skip "--sync (needs strace)"
fi
