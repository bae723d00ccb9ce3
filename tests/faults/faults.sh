#!/usr/bin/env bash
# Failures the eight programs and `instgen generate` can meet, each really caused: the one-line
# message, exit 1, and every other file either complete or never started. The programs append
# to the final names; instgen writes a temporary file and renames it, so it must also leave
# nothing under the final name of a file it failed on, and no temporary file behind.
# Usage: faults.sh BIN_DIR SHIM_SO CANONICAL_SHA256 LOAD_PROBE
set -u
bin=$(cd "${1:?BIN_DIR}" && pwd) || exit 1
shim=$(realpath "${2:?SHIM_SO}")
sums=${3:?CANONICAL_SHA256}
probe=$(realpath "${4:?LOAD_PROBE}")
work=$(mktemp -d)
trap 'declare -F restore_protected >/dev/null && restore_protected; rm -rf "$work"' EXIT
passed=0 failed=0 skipped=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }
skip() { echo "SKIPPED: $*"; skipped=$((skipped + 1)); }

# A read-only bind mount holds even against root; it needs a private mount namespace.
can_mount=0
if unshare -m sh -c "mount --bind '$work' '$work' && mount -o remount,bind,ro '$work'" 2>/dev/null; then
  can_mount=1
fi

# AddressSanitizer reserves terabytes of address space, so no address-space limit can be had.
sanitized=0
grep -q __asan_init "$bin/instgen" && sanitized=1
# Root is exempt from the process limit and from permissions; a limited user is had by
# dropping to nobody.
as_limited_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_limited_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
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
  # The programs append: the file failed on must hold exactly what it held before.
  [ "$prog" != instgen ] && [ "$how" = mid-write ] && printf 'keep\r\n' >"$dir/$target"
  case $how in
    directory) mkdir "$dir/$target" ;;
    # A full device of the test's own where it may make one, so that a run that wrongly
    # replaced the link's target would not take the system's /dev/full with it.
    full)
      device=/dev/full
      rm -f "$work/full"
      mknod -m 666 "$work/full" c 1 7 2>/dev/null && device=$work/full
      ln -s "$device" "$dir/$target"
      ;;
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
    # The shim matches any path holding the name, so it also catches instgen's temporary file,
    # named since the shim refuses unnamed ones.
    mid-write) run=(env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="$shim" FAIL_PATH="$target" FAIL_AFTER="$limit" FAIL_ERRNO=5 FAIL_NO_TMPFILE=1 "${run[@]}") ;;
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
    full) [ -c "$device" ] && ok || bad "$case_name: the device the link names was replaced" ;;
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
gen_IV_3000|full|IV_3000_2.txt|No space left on device
gen_II_3000|ro-dir|II_3000_1.txt|Read-only file system
gen_III_3000|ro-file|III_3000_5.txt|Read-only file system
gen_I_3000|mid-write|I_3000_7.txt|Input/output error
instgen|directory|I_60_2.txt|Is a directory
instgen|full|I_60_2.txt|No space left on device
instgen|ro-dir|I_60_1.txt|cannot make a temporary file in '.': Read-only file system
instgen|ro-file|I_60_2.txt|Read-only file system
instgen|mid-write|I_60_3.txt|Input/output error
instgen|out-under-file|plain/sub|Not a directory
TABLE

# Reports that cannot be written are failures too, not a silent success, and the reason is the
# one the write met, also when a worker thread made it (list --sha256 prints from them). Into a
# full device of the test's own where it may make one, as above.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
(cd "$dir" && "$bin/instgen" generate --type II --n 9 --instances 1)
device=/dev/full
rm -f "$work/full"
mknod -m 666 "$work/full" c 1 7 2>/dev/null && device=$work/full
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
keep=$'keep\r\n'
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
    [ "$can_mount" -eq 0 ] && { echo "SKIPPED: $name (no mount namespace here)"; skipped=$((skipped + 1)); continue; }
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

# Temporaries cannot be stranded. Unnamed ones (Linux O_TMPFILE) leave nothing whatever ends
# the run, SIGKILL included; named ones (a file system without unnamed files, here the shim
# refusing them) are removed by every catchable signal that ends the process. Either way the
# run ends by the signal itself, and every file under a final name is complete.
for mode in unnamed named; do
  for sig in HUP INT QUIT PIPE ALRM TERM USR1 USR2 XCPU KILL; do
    [ "$mode" = named ] && [ "$sig" = KILL ] && continue
    name="$mode temporaries, SIG$sig"
    dir=$work/case
    rm -rf "$dir" && mkdir -p "$dir"
    env=()
    [ "$mode" = named ] && env=(ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="$shim" FAIL_NO_TMPFILE=1)
    # A job started from a script ignores INT and QUIT unless told otherwise.
    (ulimit -c 0; exec env --default-signal "${env[@]}" "$bin/instgen" generate --type I --n 3000 --instances 1-4 --jobs 2 --no-progress --out "$dir") 2>"$work/err" &
    pid=$!
    under_way=0
    for _ in $(seq 2000); do
      if ls -A "$dir" | grep -q '^\.' || ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- "-> $dir/"; then under_way=1; break; fi
      sleep 0.005
    done
    kill -s "$sig" "$pid"
    wait "$pid"
    rc=$?
    want=$((128 + $(kill -l "$sig")))
    [ "$under_way" -eq 1 ] && ok || bad "$name: never saw a temporary"
    [ "$rc" -eq "$want" ] && ok || bad "$name: exit $rc, expected $want ($(head -c 200 "$work/err"))"
    left=$(ls -A "$dir" | grep '^\.')
    [ -z "$left" ] && ok || bad "$name: left $left"
    for f in "$dir"/*.txt; do
      [ -e "$f" ] || continue
      (cd "$dir" && "$bin/instgen" verify "$(basename "$f")" >/dev/null) && ok || bad "$name: $(basename "$f") not complete"
    done
  done
done

# Appends are whole or nothing whatever ends the run, and runs writing the same files take
# turns, each caused for real: two runs at once, a signal mid-append, kill -9 and a second
# run. Before each case files 1 to 5 hold "keep" and the others are absent; after it each
# must hold what it held plus the number of complete copies the case says (0: just as it
# was; -1: as it was, or with one more copy, as an instance finished before the signal).
# Prints each file that is not. Usage: holds_copies PROG COPIES [FILE] (in the case folder;
# all the files of PROG unless FILE is given)
holds_copies() {
  local prog=$1 copies=$2 f head tt tag n report
  for f in ${3:-$(files_of "$prog")}; do
    tt=${f##*_} tt=${tt%.txt} tag=${f%%_*} n=${f#*_} n=${n%%_*}
    head=""
    [ "$tt" -le 5 ] && head=$keep
    if [ ! -e "$f" ]; then
      [ "$copies" -le 0 ] && [ -z "$head" ] || echo "$f absent"
      continue
    fi
    head -c ${#head} "$f" | cmp -s - <(printf '%s' "$head") || { echo "$f lost what it held"; continue; }
    if [ "$copies" != 1 ] && [ "$(wc -c <"$f")" -eq ${#head} ] && [ -n "$head" ]; then continue; fi
    if [ "$copies" -eq 0 ]; then
      echo "$f holds $(wc -c <"$f") bytes, not what it held"
      continue
    fi
    report=$(tail -c +$((${#head} + 1)) "$f" | "$bin/instgen" verify - --type "$tag" --n "$n" --instance "$tt")
    case $copies in 1 | -1) [ "$report" = "-: OK" ] ;; *) [ "$report" = "-: holds $copies copies" ] ;; esac ||
      echo "$f: $report (wanted $copies)"
  done
}
# The files of a case: the programs' ten, or instgen's I_3000 1 to 8.
append_files() { if [ "$1" = instgen ]; then printf 'I_3000_%s.txt\n' 1 2 3 4 5 6 7 8; else printf "${1#gen_}_%s.txt\n" 1 2 3 4 5 6 7 8 9 10; fi; }
fill_keep() { local f; for f in $(append_files "$1"); do case $f in *_[1-5].txt) printf '%s' "$keep" >"$f" ;; esac; done; }
# Waits until the run in $1 (pid) has an append under way in $2 (its record is there).
wait_for_append() {
  local _
  for _ in $(seq 4000); do
    ls -A "$2" | grep -q '\.append$' && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.002
  done
  return 1
}
files_of() { append_files "$@"; }

gen_instgen=("$bin/instgen" generate --type I --n 3000 --instances 1-8 --append --jobs 4 --no-progress)
for prog in gen_I_5000 instgen; do
  cmd=("$bin/$prog")
  [ "$prog" = instgen ] && cmd=("${gen_instgen[@]}")
  name_of() { echo "$prog, $1"; }

  # Two runs at once: both succeed, each file holds exactly two more copies.
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
  "${cmd[@]}" 2>"$work/err1" & a=$!
  "${cmd[@]}" 2>"$work/err2" & b=$!
  wait $a; ra=$?; wait $b; rb=$?
  [ "$ra$rb" = 00 ] && ok || bad "$(name_of 'two runs at once'): exit $ra and $rb ($(cat "$work/err1" "$work/err2"))"
  wrong=$(holds_copies "$prog" 2)
  [ -z "$wrong" ] && ok || bad "$(name_of 'two runs at once'): $wrong"

  # A run that fails (past the file size limit) beside one that succeeds: the failing one
  # cuts back only its own bytes.
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
  (ulimit -f 50000; exec "${cmd[@]}") 2>"$work/err1" & a=$!
  "${cmd[@]}" 2>"$work/err2" & b=$!
  wait $a; ra=$?; wait $b; rb=$?
  [ "$ra$rb" = 10 ] && ok || bad "$(name_of 'a failing run beside a good one'): exit $ra and $rb ($(cat "$work/err2"))"
  wrong=$(holds_copies "$prog" 1)
  [ -z "$wrong" ] && ok || bad "$(name_of 'a failing run beside a good one'): $wrong"

  # A signal mid-append: the run ends by it, every file as it was.
  for sig in HUP INT TERM; do
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
    (ulimit -c 0; exec env --default-signal "${cmd[@]}") 2>"$work/err" & a=$!
    wait_for_append $a "$dir" && sleep 0.05
    kill -s "$sig" $a
    wait $a
    rc=$?
    [ "$rc" -eq $((128 + $(kill -l "$sig"))) ] && ok || bad "$(name_of "SIG$sig mid-append"): exit $rc ($(cat "$work/err"))"
    wrong=$(holds_copies "$prog" -1)
    [ -z "$wrong" ] && ok || bad "$(name_of "SIG$sig mid-append"): $wrong"
    [ -z "$(ls -A | grep '\.append$')" ] && ok || bad "$(name_of "SIG$sig mid-append"): a record is left"
  done

  # kill -9 mid-append: verify says which appends did not finish; the next run cuts them
  # back, says so, and leaves each file with exactly one more copy than it held before the
  # killed run, or two where that run had finished the file.
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
  "${cmd[@]}" 2>/dev/null & a=$!
  wait_for_append $a "$dir" && sleep 0.05
  kill -9 $a
  wait $a 2>/dev/null
  want=()
  for f in $(files_of "$prog"); do
    # A record is a link to no file: -e alone does not see it.
    if [ ! -e ".$f.append" ] && [ ! -L ".$f.append" ] && [ -z "$(holds_copies "$prog" 1 "$f")" ]; then want+=("$f 2"); else want+=("$f 1"); fi
  done
  left=$(ls -A | grep -c '\.append$')
  unfinished=$("$bin/instgen" verify $(ls | grep '\.txt$') 2>/dev/null | grep -c ': unfinished append: ')
  [ "$left" -gt 0 ] && [ "$unfinished" -eq "$left" ] && ok ||
    bad "$(name_of 'kill -9'): $left records, verify reports $unfinished unfinished appends"
  "${cmd[@]}" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "$(name_of 'kill -9 then a run'): exit $rc ($(cat "$work/err"))"
  # One line for each file cut back: a record whose run was killed before it appended a byte
  # has nothing to cut, and says nothing.
  said=$(grep -c ': an earlier run did not finish appending to it; cut back to [0-9]* bytes$' "$work/err")
  [ "$said" -le "$left" ] && [ "$(wc -l <"$work/err")" -eq "$said" ] && ok ||
    bad "$(name_of 'kill -9 then a run'): $left cut back, stderr '$(cat "$work/err")'"
  wrong=$(for w in "${want[@]}"; do holds_copies "$prog" "${w#* }" "${w% *}"; done)
  [ -z "$wrong" ] && ok || bad "$(name_of 'kill -9 then a run'): $wrong"
  [ -z "$(ls -A | grep '\.append$')" ] && ok || bad "$(name_of 'kill -9 then a run'): a record is left"
  cd "$work" || exit 1
done

# --no-wait: a file another run is writing is refused at once, by name, and left alone. The
# other run is one that holds the file's lock for as long as the case takes (flock(1) takes the
# same lock as the writers), so that how fast a run is (a sanitizer build) changes nothing.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
"$bin/instgen" generate --type I --n 60 --instances 1 --no-progress --out "$dir"
cp "$dir/I_60_1.txt" "$work/held"
if command -v flock >/dev/null; then
  # -o: the lock stays with flock itself, not with the command it waits for.
  flock -o "$dir/I_60_1.txt" sleep 600 & holder=$!
  for _ in $(seq 500); do ! flock -n "$dir/I_60_1.txt" true && break; sleep 0.01; done
  for mode in --append ""; do
    # shellcheck disable=SC2086
    (cd "$dir" && "$bin/instgen" generate --type I --n 60 --instances 1 $mode --no-wait --no-progress >/dev/null 2>"$work/err")
    rc=$?
    [ "$rc" -eq 1 ] && ok || bad "--no-wait ${mode:-replacing}: exit $rc"
    [ "$(cat "$work/err")" = "instgen: I_60_1.txt: in use by another run" ] && ok || bad "--no-wait ${mode:-replacing}: stderr '$(cat "$work/err")'"
  done
  pkill -P "$holder" sleep 2>/dev/null
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  cmp -s "$dir/I_60_1.txt" "$work/held" && ok || bad "--no-wait: the other run's file was changed"
  # Once the other run is done, the same command goes ahead.
  (cd "$dir" && "$bin/instgen" generate --type I --n 60 --instances 1 --append --no-wait --no-progress) && ok || bad "--no-wait: refused a file no one holds"
  (cd "$dir" && "$bin/instgen" verify I_60_1.txt | grep -qx 'I_60_1.txt: holds 2 copies') && ok || bad "--no-wait: the append after the other run"
else
  skip "--no-wait (needs flock(1))"
fi

# Temporary names no one can guess: another user's links under the names a run of the
# former scheme would use (.NAME.tmpPID.K, for the next process ids) in a sticky directory
# make no run fail, and are left alone.
for mode in unnamed named; do
  name="$mode temporaries among another user's links"
  dir=$work/sticky
  rm -rf "$dir" && mkdir -p "$dir" && chmod 1777 "$dir" && chmod 711 "$work"
  next=$(($(cat /proc/sys/kernel/ns_last_pid 2>/dev/null || echo 1000) + 1))
  maker=()
  [ ${#as_limited_user[@]} -gt 0 ] && maker=("${as_limited_user[@]}")
  "${maker[@]}" perl -e 'my ($d, $p) = @ARGV; for my $pid ($p .. $p + 60) { for my $f (1 .. 3) { for my $k (0 .. 101) {
    symlink("/nonexistent", "$d/.I_60_$f.txt.tmp$pid.$k") or die "$!" } } }' "$dir" "$next"
  links=$(ls -A "$dir" | wc -l)
  env=()
  [ "$mode" = named ] && env=(ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD="$shim" FAIL_NO_TMPFILE=1)
  env "${env[@]}" "$bin/instgen" generate --type I --n 60 --instances 1-3 --out "$dir" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "$name: exit $rc ($(cat "$work/err"))"
  (cd "$dir" && "$bin/instgen" verify I_60_1.txt I_60_2.txt I_60_3.txt >/dev/null) && ok || bad "$name: files not complete"
  [ "$(ls -A "$dir" | wc -l)" -eq $((links + 3)) ] && ok || bad "$name: the links changed"
done

# An append record another user left in a shared folder is not acted on: the file is not cut
# back to the size it names, and verify does not call the file unfinished.
if [ ${#as_limited_user[@]} -gt 0 ]; then
  name="another user's append record in a sticky folder"
  dir=$work/sticky
  rm -rf "$dir" && mkdir -p "$dir" && chmod 1777 "$dir" && chmod 711 "$work"
  "$bin/instgen" generate --type I --n 60 --instances 1 --no-progress --out "$dir" 2>"$work/err" || bad "$name: $(cat "$work/err")"
  "${as_limited_user[@]}" ln -s "0 $(stat -c %i "$dir/I_60_1.txt")"$'\n' "$dir/.I_60_1.txt.append"
  (cd "$dir" && "$bin/instgen" verify I_60_1.txt >"$work/out" 2>&1)
  grep -q 'unfinished append' "$work/out" && bad "$name: verify: $(cat "$work/out")" || ok
  "$bin/instgen" generate --type I --n 60 --instances 1 --append --no-progress --out "$dir" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "$name: exit $rc ($(cat "$work/err"))"
  (cd "$dir" && "$bin/instgen" verify I_60_1.txt | grep -q ': holds 2 copies$') && ok || bad "$name: the file was cut back"
else
  skip "another user's append record (needs root to run as a limited user)"
fi

# A directory that refuses a temporary (here: not writable by the user) is named, with the
# way that needs none; --append then writes the file in place.
if [ ${#as_limited_user[@]} -gt 0 ]; then
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir" && chmod 755 "$dir" && chmod 711 "$work"
  printf '%s' "$keep" >"$dir/I_60_1.txt" && chown 65534 "$dir/I_60_1.txt"
  (cd "$dir" && "${as_limited_user[@]}" "$bin/instgen" generate --type I --n 60 --instances 1 >"$work/out" 2>"$work/err")
  rc=$?
  msg="instgen: I_60_1.txt: cannot make a temporary file in '.': Permission denied (--append writes the file in place)"
  [ "$rc" -eq 1 ] && ok || bad "directory refuses a temporary: exit $rc"
  [ "$(cat "$work/err")" = "$msg" ] && ok || bad "directory refuses a temporary: stderr '$(cat "$work/err")'"
  [ "$(cat "$dir/I_60_1.txt")" = $'keep\r' ] && ok || bad "directory refuses a temporary: the file changed"
  (cd "$dir" && "${as_limited_user[@]}" "$bin/instgen" generate --type I --n 60 --instances 1 --append 2>"$work/err")
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "directory refuses a temporary, --append: exit $rc ($(cat "$work/err"))"
  [ "$(tail -c +7 "$dir/I_60_1.txt" | sha256sum)" = "$("$bin/instgen" generate --type I --n 60 --instances 1 --out - | sha256sum)" ] &&
    ok || bad "directory refuses a temporary, --append: not appended"
else
  skip "a directory that refuses a temporary (needs root to run as a limited user)"
fi

# Links in shared folders: where the kernel does not refuse them itself (fs.protected_symlinks
# 0), a link another user planted in a sticky folder anyone may write to is not followed, by
# the programs nor by instgen, replacing or appending; the file it points to is untouched. A
# link of one's own there is followed.
# The machine's setting is put back as it was once the rows are done.
protected_before=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)
restore_protected() {
  if [ -n "$protected_before" ] && [ "$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)" != "$protected_before" ]; then
    echo "$protected_before" >/proc/sys/fs/protected_symlinks
  fi
}
if [ ${#as_limited_user[@]} -gt 0 ] && { [ "$protected_before" = 0 ] ||
  (echo 0 >/proc/sys/fs/protected_symlinks) 2>/dev/null; }; then
  dir=$work/sticky
  reason="a link another user made in a shared folder; not followed"
  # command | file planted | message
  while IFS='|' read -r cmd target msg; do
    rm -rf "$dir" && mkdir -p "$dir" && chmod 1777 "$dir" && chmod 711 "$work"
    printf 'precious\n' >"$work/precious"
    "${as_limited_user[@]}" ln -s "$work/precious" "$dir/$target"
    # shellcheck disable=SC2086
    (cd "$dir" && $cmd >/dev/null 2>"$work/err")
    rc=$?
    [ "$rc" -eq 1 ] && ok || bad "planted link, $cmd: exit $rc"
    grep -qx "$msg: $reason" "$work/err" && ok || bad "planted link, $cmd: stderr '$(cat "$work/err")'"
    [ "$(cat "$work/precious")" = precious ] && ok || bad "planted link, $cmd: the linked file changed"
  done <<TABLE
$bin/instgen generate --type I --n 60 --instances 1|I_60_1.txt|instgen: I_60_1.txt
$bin/instgen generate --type I --n 60 --instances 1 --append|I_60_1.txt|instgen: I_60_1.txt
$bin/gen_I_3000|I_3000_4.txt|gen_I_3000: I_3000_4.txt
TABLE
  rm -rf "$dir" && mkdir -p "$dir" && chmod 1777 "$dir"
  ln -s "$work/mine" "$dir/I_60_1.txt"
  "$bin/instgen" generate --type I --n 60 --instances 1 --out "$dir" 2>"$work/err" && ok || bad "own link in a sticky folder: $(cat "$work/err")"
  (cd "$work" && "$bin/instgen" verify mine --type I --n 60 --instance 1 >/dev/null) && ok || bad "own link in a sticky folder: not followed"
else
  skip "links planted in a shared folder (needs root and fs.protected_symlinks=0)"
fi
restore_protected

# A FIFO or a device in a folder is not opened by verify (which would wait for a writer, or
# read without end); one given by name is read.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
mkfifo "$dir/I_60_1.txt"
timeout 20 "$bin/instgen" verify "$dir" --type I --n 60 --instances 1-2 >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] && ok || bad "verify of a folder holding a FIFO: exit $rc"
grep -qx "$dir/I_60_1.txt: not a regular file" "$work/out" && ok || bad "verify of a folder holding a FIFO: '$(cat "$work/out")'"
"$bin/instgen" generate --type I --n 60 --instances 1 --out - >"$dir/I_60_1.txt" &
timeout 20 "$bin/instgen" verify "$dir/I_60_1.txt" >"$work/out" 2>"$work/err"
rc=$?
wait
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "$dir/I_60_1.txt: OK" ] && ok || bad "verify of a FIFO by name: exit $rc, '$(cat "$work/out" "$work/err")'"
# A folder that cannot be read is a failure to read (2), not a file that differs.
if [ ${#as_limited_user[@]} -gt 0 ]; then
  rm -rf "$dir" && mkdir -p "$dir/locked" && chmod 000 "$dir/locked" && chmod 755 "$dir" && chmod 711 "$work"
  "${as_limited_user[@]}" "$bin/instgen" verify "$dir/locked" >/dev/null 2>"$work/err"
  rc=$?
  [ "$rc" -eq 2 ] && ok || bad "verify of an unreadable folder: exit $rc ($(cat "$work/err"))"
fi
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

# What verify reads and what it shows: a file pzstd wrote (a skippable frame before each
# frame) verifies, and a line whose line end alone differs is shown with its CR and LF.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir/p" "$dir/l"
(cd "$dir" && "$bin/instgen" generate --type II --n 400 --instances 1 && sed '4s/\r$//' II_400_1.txt >l/II_400_1.txt)
w4=$(sed -n '4{s/\r$//;p}' "$dir/II_400_1.txt")
if command -v pzstd >/dev/null; then
  (cd "$dir" && pzstd -q -p 4 II_400_1.txt -o p/II_400_1.txt.zst)
else
  skip "verify of a pzstd file (pzstd not installed)"
fi
# file | exit status | report
while IFS='|' read -r file want report; do
  [ -e "$dir/$file" ] || continue
  (cd "$dir" && "$bin/instgen" verify "$file" >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq "$want" ] && ok || bad "verify $file: exit $rc, expected $want ($(cat "$work/err"))"
  [ "$(cat "$work/out")" = "$report" ] && ok || bad "verify $file: '$(cat "$work/out")', expected '$report'"
done <<TABLE
p/II_400_1.txt.zst|0|p/II_400_1.txt.zst: OK
l/II_400_1.txt|1|l/II_400_1.txt: differs at line 4: expected "$w4\\r\\n", found "$w4\\n"
TABLE

# Resource limits: a thread the system refuses costs speed, never the run, and a selection of
# any size costs no more memory than a small one. Each case must end as a plain run does:
# exit 0, nothing on stderr, every file complete, no temporary left.
many=1-1000000
while [ ${#many} -lt 990 ]; do many+=,1-1000000; done

# name | limit (v: address space in KiB, u: processes of the user) | command in the case dir | files it must leave
while IFS='|' read -r name limit cmd files; do
  [ -n "$name" ] || continue
  case $limit in
    v*) [ "$sanitized" -eq 1 ] && { skip "$name (address space limit under a sanitizer)"; continue; }
      wrap=(bash -c 'ulimit -v "$0" && exec "$@"' "${limit#v}") ;;
    u*) [ ${#as_limited_user[@]} -eq 0 ] && { skip "$name (needs root to run as a limited user)"; continue; }
      # LeakSanitizer's check at exit needs a thread of its own, which the limit refuses.
      wrap=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "${as_limited_user[@]}"
        bash -c 'ulimit -u "$0" && exec "$@"' "${limit#u}") ;;
  esac
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir" && chmod 777 "$dir" && chmod 711 "$work"
  case $name in verify*) (cd "$dir" && "$bin/instgen" generate --type I --n 400 --instances 1-3) ;; esac
  # shellcheck disable=SC2086
  (cd "$dir" && "${wrap[@]}" $cmd >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "$name: exit $rc, expected 0 ($(head -c 300 "$work/err"))"
  [ ! -s "$work/err" ] && ok || bad "$name: stderr '$(head -c 300 "$work/err")'"
  for f in $files; do
    if [ "${f#gen}" != "$f" ]; then
      for k in 1 2 3 4 5 6 7 8 9 10; do
        g=${f#gen_}_$k.txt
        sum=$(sha256sum "$dir/$g" 2>/dev/null | cut -d' ' -f1)
        grep -q "^$sum  $g\$" "$sums" && ok || bad "$name: $g not canonical"
      done
    else
      (cd "$dir" && "$bin/instgen" verify "$f" >/dev/null) && ok || bad "$name: $f not complete"
    fi
  done
  [ -z "$(ls -A "$dir" | grep '\.tmp')" ] && ok || bad "$name: temporary file left: $(ls -A "$dir")"
done <<TABLE
generate, no room for thread stacks|v300000|$bin/instgen generate --type I --n 400 --instances 1-3 --jobs 64|I_400_1.txt I_400_2.txt I_400_3.txt
generate, three processes allowed|u3|$bin/instgen generate --type I --n 400 --instances 1-3 --jobs 16|I_400_1.txt I_400_2.txt I_400_3.txt
generate zst, one process allowed|u1|$bin/instgen generate --type I --n 400 --instances 1-2 --jobs 8 --compress zst|I_400_1.txt.zst I_400_2.txt.zst
generate gz, one process allowed|u1|$bin/instgen generate --type I --n 400 --instances 1-2 --jobs 8 --compress gz|I_400_1.txt.gz I_400_2.txt.gz
verify, three processes allowed|u3|$bin/instgen verify I_400_1.txt I_400_2.txt I_400_3.txt --jobs 16|
gen_I_3000, three processes allowed|u3|$bin/gen_I_3000|gen_I_3000
list, a short argument naming a million instances many times over|v200000|$bin/instgen list --type I --n 2 --instances $many --jobs 1|
TABLE

# Hostile files cost a load little: a file whose size, or whose recorded size, says more than
# it holds is read only as far as its lines can go, in the memory its data bears out. Each is
# loaded by load_probe, which reports the bytes it read and its peak memory, beside the same
# content told honestly: at most 64 MiB more of either.
dir=$work/load
rm -rf "$dir" && mkdir -p "$dir/honest" "$dir/lying"
(cd "$dir/honest" && for z in none zst gz; do "$bin/instgen" generate --type I --n 3000 --instances 1 --compress $z --no-progress || exit 1; done)
# A header, the weights, a hundred pair lines and then one cut off; the lying copy goes on as
# a sparse file of 16 GiB, zeros all the way, which no line end ever ends.
"$bin/instgen" generate --type I --n 20000 --instances 1 --out - --no-progress | head -n 20101 >"$dir/honest/I_20000_1.txt"
printf '1   102   3.2' >>"$dir/honest/I_20000_1.txt"
cp "$dir/honest/I_20000_1.txt" "$dir/honest/I_3000_1.txt.zst" "$dir/honest/I_3000_1.txt.gz" "$dir/lying/"
truncate -s 16G "$dir/lying/I_20000_1.txt"
# A zstd frame recording 2^32 - 1 bytes of content (its header: magic, descriptor 0x84 of a
# four-byte content size, window byte, then that size); a gzip trailer saying the same.
if [ "$(od -A n -t x1 -j 4 -N 1 "$dir/lying/I_3000_1.txt.zst" | tr -d ' ')" = 84 ]; then
  printf '\xff\xff\xff\xff' | dd of="$dir/lying/I_3000_1.txt.zst" bs=1 seek=6 conv=notrunc status=none
else
  bad "load, lying .zst: the frame header is not the one this case patches"
fi
gz_size=$(stat -c %s "$dir/lying/I_3000_1.txt.gz")
printf '\xff\xff\xff\xff' | dd of="$dir/lying/I_3000_1.txt.gz" bs=1 seek=$((gz_size - 4)) conv=notrunc status=none
# cost DIR FILE: runs the probe on DIR/FILE; its exit status in rc, bytes read and peak KiB in
# read and peak, its message in msg.
cost() {
  local out
  out=$(cd "$dir/$1" && "$probe" "$2" 2>"$work/err")
  rc=$?
  read -r read peak <<<"$out"
  msg=$(cat "$work/err")
}
# file | exit status | message (a pattern: how far a codec decodes before it fails varies)
while IFS='|' read -r file want pattern; do
  cost honest "$file"
  honest_read=$read honest_peak=$peak
  cost lying "$file"
  name="load, lying $file"
  [ "$rc" -eq "$want" ] && ok || bad "$name: exit $rc, expected $want ($msg)"
  # shellcheck disable=SC2053
  [[ $msg == $pattern ]] && ok || bad "$name: '$msg', expected '$pattern'"
  [ "$read" -le $((honest_read + 64 * 1048576)) ] && ok || bad "$name: read $read bytes, the honest file $honest_read"
  # The sparse file's store is address space, sized by its apparent size, until lines fill
  # it: under a sanitizer its shadow (an eighth of it) is memory, so there only the bytes read
  # are compared.
  if [ "$sanitized" -eq 1 ] && [ "$file" = I_20000_1.txt ]; then
    skip "$name: peak memory (under a sanitizer the store's shadow counts)"
  else
    [ "$peak" -le $((honest_peak + 65536)) ] && ok || bad "$name: peak $peak KiB, the honest file $honest_peak KiB"
  fi
done <<'TABLE'
I_20000_1.txt|1|I_20000_1.txt: line 20102: line too long
I_3000_1.txt.zst|1|I_3000_1.txt.zst: line *: zstd: *
I_3000_1.txt.gz|1|I_3000_1.txt.gz: line *: gzip: *
TABLE
# Out of address space for a load at once (its buffers, threads and store), a load goes on one
# line at a time and still loads.
if [ "$sanitized" -eq 1 ]; then
  skip "load in 300 MB of address space (address space limit under a sanitizer)"
else
  msg=$(cd "$dir/honest" && bash -c 'ulimit -v 300000 && exec "$@"' sh "$probe" I_3000_1.txt 2>&1 >/dev/null)
  rc=$?
  [ "$rc" -eq 0 ] && [ "$msg" = "loaded 3000" ] && ok || bad "load in 300 MB of address space: exit $rc, '$msg'"
fi
rm -rf "$dir"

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

echo "faults: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
