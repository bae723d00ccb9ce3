# Runs ended by a signal or kill -9 at a known point, runs side by side on the same files, and
# a file another run holds.

# Temporaries cannot be stranded. Unnamed ones (Linux O_TMPFILE) leave nothing whatever ends
# the run, SIGKILL included; named ones (a file system without unnamed files, here the shim
# refusing them) are removed by every catchable signal that ends the process. Either way the
# run ends by the signal itself, and every file under a final name is complete.
# Each run is stopped once it has written 1 MB of a temporary, the temporary there to see.
for mode in unnamed named; do
  for sig in HUP INT QUIT PIPE ALRM TERM USR1 USR2 XCPU KILL; do
    [ "$mode" = named ] && [ "$sig" = KILL ] && continue
    name="$mode temporaries, SIG$sig"
    dir=$work/case
    rm -rf "$dir" && mkdir -p "$dir"
    env=()
    [ "$mode" = named ] && env=(FAIL_NO_TMPFILE=1)
    if start_stopped "$dir" 1000000 "${env[@]}" "$bin/instgen" generate --type I --n 3000 --instances 1-4 --jobs 2 \
      --no-progress --out "$dir" 2>"$work/err"; then
      if [ "$mode" = named ]; then ls -A "$dir" | grep -q '^\.'; else ls -l "/proc/$pid/fd" | grep -q -- "-> $dir/"; fi &&
        ok || bad "$name: no temporary where it stopped"
      kill -s "$sig" "$pid"
    else
      bad "$name: ended before it wrote 1 MB"
    fi
    finish_stopped
    want=$((128 + $(kill -l "$sig")))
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
# run. A run stopped "mid-append" is stopped by the shim once 1 MB of its appends is written:
# no instance is complete then, and the file it was writing holds part of one. Before each case
# files 1 to 5 hold "keep" and the others are absent; after it each must hold what it held
# plus the number of complete copies the case says. Prints each file that does not.
# Usage: holds_copies PROG COPIES (in the case folder)
holds_copies() {
  local prog=$1 copies=$2 f head tt tag n report
  for f in $(append_files "$prog"); do
    tt=${f##*_} tt=${tt%.txt} tag=${f%%_*} n=${f#*_} n=${n%%_*}
    head=""
    [ "$tt" -le 5 ] && head=$keep
    if [ ! -e "$f" ]; then
      [ "$copies" -eq 0 ] && [ -z "$head" ] || echo "$f absent"
      continue
    fi
    head -c ${#head} "$f" | cmp -s - <(printf '%s' "$head") || { echo "$f lost what it held"; continue; }
    if [ "$copies" -eq 0 ]; then
      [ "$(wc -c <"$f")" -eq ${#head} ] && [ -n "$head" ] || echo "$f holds $(wc -c <"$f") bytes, not what it held"
      continue
    fi
    report=$(tail -c +$((${#head} + 1)) "$f" | "$bin/instgen" verify - --type "$tag" --n "$n" --instance "$tt")
    case $copies in 1) [ "$report" = "-: OK" ] ;; *) [ "$report" = "-: holds $copies copies" ] ;; esac ||
      echo "$f: $report (wanted $copies)"
  done
}
# The files of a case: the programs' ten, or instgen's I_3000 1 to 8.
append_files() { if [ "$1" = instgen ]; then printf 'I_3000_%s.txt\n' 1 2 3 4 5 6 7 8; else printf "${1#gen_}_%s.txt\n" 1 2 3 4 5 6 7 8 9 10; fi; }
fill_keep() { local f; for f in $(append_files "$1"); do case $f in *_[1-5].txt) printf '%s' "$keep" >"$f" ;; esac; done; }
mid_append=1000000
# A new case folder for $prog, and a run of it (cmd) killed there with kill -9 mid-append;
# the case is NAME.
killed_mid_append() {
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
  if start_stopped .txt "$mid_append" "${cmd[@]}" 2>/dev/null; then
    kill -9 "$pid"
  else
    bad "$1: ended before it was stopped"
  fi
  finish_stopped
}

gen_instgen=("$bin/instgen" generate --type I --n 3000 --instances 1-8 --append --jobs 4 --no-progress)
for prog in gen_I_5000 instgen; do
  cmd=("$bin/$prog")
  [ "$prog" = instgen ] && cmd=("${gen_instgen[@]}")
  name_of() { echo "$prog, $1"; }
  dir=$work/case

  # Two runs at once (the second started while the first is stopped mid-append, so that they
  # overlap however fast they are) and one failing (past the file size limit) beside one that
  # succeeds: each run that succeeds adds one copy to each file; the failing one cuts back only
  # its own bytes.
  # case | file size limit of the first run in KiB, or - | its exit status | copies each file then holds
  while IFS='|' read -r case fsize want copies; do
    name=$(name_of "$case")
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
    limit=()
    [ "$fsize" != - ] && limit=(bash -c 'ulimit -f "$0" && exec "$@"' "$fsize")
    start_stopped .txt "$mid_append" "${limit[@]}" "${cmd[@]}" 2>"$work/err1" || bad "$name: ended before it was stopped"
    "${cmd[@]}" 2>"$work/err2" & b=$!
    finish_stopped
    wait $b
    rb=$?
    [ "$rc$rb" = "${want}0" ] && ok || bad "$name: exit $rc and $rb ($(cat "$work/err1" "$work/err2"))"
    wrong=$(holds_copies "$prog" "$copies")
    [ -z "$wrong" ] && ok || bad "$name: $wrong"
  done <<'TABLE'
two runs at once|-|0|2
a failing run beside a good one|50000|1|1
TABLE

  # A signal mid-append: the run ends by it, every file as it was.
  for sig in HUP INT TERM; do
    name=$(name_of "SIG$sig mid-append")
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
    if start_stopped .txt "$mid_append" "${cmd[@]}" 2>"$work/err"; then
      kill -s "$sig" "$pid"
    else
      bad "$name: ended before it was stopped"
    fi
    finish_stopped
    [ "$rc" -eq $((128 + $(kill -l "$sig"))) ] && ok || bad "$name: exit $rc ($(cat "$work/err"))"
    wrong=$(holds_copies "$prog" 0)
    [ -z "$wrong" ] && ok || bad "$name: $wrong"
    left=$(ls -A | grep '\.append$')
    [ -z "$left" ] && ok || bad "$name: a record is left:" $left
  done

  # kill -9 mid-append: verify says which appends did not finish; the next run cuts them
  # back, says so, and leaves each file with exactly one more copy than it held before the
  # killed run.
  killed_mid_append "$(name_of 'kill -9')"
  left=$(ls -A | grep -c '\.append$')
  unfinished=$("$bin/instgen" verify $(ls | grep '\.txt$') 2>/dev/null | grep -c ': unfinished append: ')
  [ "$left" -gt 0 ] && [ "$unfinished" -eq "$left" ] && ok ||
    bad "$(name_of 'kill -9'): $left records, verify reports $unfinished unfinished appends"
  "${cmd[@]}" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "$(name_of 'kill -9 then a run'): exit $rc ($(cat "$work/err"))"
  # One line for each file cut back: a record whose run was killed before it appended a byte
  # has nothing to cut, and says nothing; the file the shim stopped in has.
  said=$(grep -c ': an earlier run did not finish appending to it; cut back to [0-9]* bytes$' "$work/err")
  [ "$said" -ge 1 ] && [ "$said" -le "$left" ] && [ "$(wc -l <"$work/err")" -eq "$said" ] && ok ||
    bad "$(name_of 'kill -9 then a run'): $left cut back, stderr '$(cat "$work/err")'"
  wrong=$(holds_copies "$prog" 1)
  [ -z "$wrong" ] && ok || bad "$(name_of 'kill -9 then a run'): $wrong"
  left=$(ls -A | grep '\.append$')
  [ -z "$left" ] && ok || bad "$(name_of 'kill -9 then a run'): a record is left:" $left

  # The same, the run after started without standard input, output and error: the first
  # files it opens get those numbers unless they are taken first, and what it says of what it
  # cut back must go nowhere, never into a file.
  name=$(name_of 'kill -9, then a run with 0, 1 and 2 closed')
  killed_mid_append "$name"
  "${cmd[@]}" <&- >&- 2>&-
  rc=$?
  [ "$rc" -eq 0 ] && ok || bad "$name: exit $rc"
  wrong=$(holds_copies "$prog" 1)
  [ -z "$wrong" ] && ok || bad "$name: $wrong"
  cd "$work" || exit 1
done

# copies_in FILE (in the case folder): how many whole copies of its instance follow what it
# held before the case ("keep" for instances 1 to 5, else nothing), or "damaged".
copies_in() {
  local f=$1 tt tag n head= report
  tt=${f##*_} tt=${tt%.txt} tag=${f%%_*} n=${f#*_} n=${n%%_*}
  [ "$tt" -le 5 ] && head=$keep
  if [ ! -e "$f" ]; then
    [ -z "$head" ] && echo 0 || echo damaged
    return
  fi
  head -c ${#head} "$f" | cmp -s - <(printf '%s' "$head") || { echo damaged; return; }
  if [ "$(wc -c <"$f")" -eq ${#head} ]; then
    [ -n "$head" ] && echo 0 || echo damaged
    return
  fi
  report=$(tail -c +$((${#head} + 1)) "$f" | "$bin/instgen" verify - --type "$tag" --n "$n" --instance "$tt")
  case $report in
    "-: OK") echo 1 ;;
    "-: holds "*" copies") report=${report#-: holds } && echo "${report% copies}" ;;
    *) echo damaged ;;
  esac
}

# SIGTERM and then SIGKILL soon after (what timeout -k, service managers and container stops
# do), while the handler of the first is at work: each file is then complete with no record,
# or has its record for the next run to mend it by, so that the next run leaves each with
# exactly one more copy than it had before it. The run is stopped late in its files, where
# threads that go on writing while the handler works would finish their instances.
# program | bytes written when stopped | command
while IFS='|' read -r prog late cmd; do
  for delay in 0 0.01 0.025 0.05; do
    name="$prog, SIGTERM then SIGKILL ${delay}s later"
    dir=$work/case
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
    # shellcheck disable=SC2086
    if start_stopped .txt "$late" $cmd 2>/dev/null; then
      kill -s TERM "$pid" && kill -s CONT "$pid" && sleep "$delay" && kill -s KILL "$pid" 2>/dev/null
    fi
    finish_stopped
    declare -A want=()
    for f in $(append_files "$prog"); do
      if [ -L ".$f.append" ]; then
        want[$f]=1
      else
        c=$(copies_in "$f")
        case $c in 0) want[$f]=1 ;; 1) want[$f]=2 ;; *) bad "$name: $f is $c with no record" && want[$f]=x ;; esac
      fi
    done
    # shellcheck disable=SC2086
    $cmd 2>"$work/err"
    rc=$?
    [ "$rc" -eq 0 ] && ok || bad "$name, then a run: exit $rc ($(cat "$work/err"))"
    wrong=
    for f in $(append_files "$prog"); do
      [ "${want[$f]}" = x ] && continue
      c=$(copies_in "$f")
      [ "$c" = "${want[$f]}" ] || wrong+=" $f holds $c copies, not ${want[$f]};"
    done
    [ -z "$wrong" ] && ok || bad "$name, then a run:$wrong"
    unset want
    cd "$work" || exit 1
  done
done <<TABLE
gen_I_3000|850000000|$bin/gen_I_3000
instgen|650000000|$bin/instgen generate --type I --n 3000 --instances 1-8 --append --jobs 8 --no-progress
TABLE

# More appends at once than a table of any fixed size would hold: a signal cuts back every
# one under way (here removes its file, which it made), and leaves no record. Compressed,
# so that no file is near its end when the last one begins, and no room is reserved for any.
name="300 appends at once, SIGTERM"
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
many=("$bin/instgen" generate --type I --n 3000 --instances 1-300 --append --jobs 300 --compress gz --level 1 --no-progress)
if start_stopped I_3000_300.txt 0 "${many[@]}" 2>"$work/err"; then
  open=$(ls -A | grep -c '\.append$')
  [ "$open" -gt 256 ] && ok || bad "$name: only $open appends under way when stopped"
  kill -s TERM "$pid"
else
  bad "$name: ended before it was stopped"
fi
finish_stopped
[ "$rc" -eq 143 ] && ok || bad "$name: exit $rc ($(head -c 300 "$work/err"))"
# A file complete before the signal came stays, whole.
left=$(ls -A | grep '\.append$')
[ -z "$left" ] && ok || bad "$name: $(echo "$left" | wc -l) records left"
wrong=$(for f in *.gz; do [ -e "$f" ] && { "$bin/instgen" verify "$f" | grep -vx "$f: OK"; }; done)
[ -z "$wrong" ] && ok || bad "$name: files left neither removed nor complete: $(echo "$wrong" | head -n 3)"
cd "$work" || exit 1

# A record names its file by more than the number of its inode, which the file system gives
# the next file made once the file is removed: a record left by a run killed mid-append does
# not make a new file under the name, at the same number, unfinished or cut back.
name="a record beside a file made since under its inode"
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
if start_stopped I_400_1.txt 100000 "$bin/instgen" generate --type I --n 400 --instances 1 --append --no-progress 2>/dev/null; then
  kill -9 "$pid"
else
  bad "$name: ended before it was stopped"
fi
finish_stopped
inode=$(stat -c %i I_400_1.txt)
[ -L .I_400_1.txt.append ] && ok || bad "$name: the killed run left no record"
# Made by another program (a replacing run would take the record away as void): files are
# made until one has the number, which ext4 gives again once the removal is committed, and
# that one is filled in place under the name.
rm -f I_400_1.txt
hit=
for _ in $(seq 30); do
  sync -f . 2>/dev/null
  for k in $(seq 1000); do : >"new$k"; done
  hit=$(stat -c '%i %n' new* | awk -v i="$inode" '$1 == i { print $2 }')
  [ -n "$hit" ] && break
  rm -f new*
done
if [ -n "$hit" ]; then
  mv "$hit" I_400_1.txt && rm -f new*
  "$bin/instgen" generate --type I --n 400 --instances 1 --out - >I_400_1.txt
  "$bin/instgen" verify I_400_1.txt >"$work/out" 2>&1
  grep -q '^I_400_1.txt: OK; the append record beside it is stale' "$work/out" && ok || bad "$name: verify: $(cat "$work/out")"
  "$bin/instgen" generate --type I --n 400 --instances 1 --append --no-progress 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] && [ ! -s "$work/err" ] && ok || bad "$name: append: exit $rc ($(cat "$work/err"))"
  [ "$("$bin/instgen" verify I_400_1.txt)" = "I_400_1.txt: holds 2 copies" ] && ok || bad "$name: the file was cut back"
else
  rm -f new*
  skip "$name (the file system gave no new file the inode)"
fi
cd "$work" || exit 1

# A run stopped (SIGSTOP) mid-append holds its files: verify says a running process is
# appending to them, not that an append did not finish; a run that waits for one says so once,
# naming that process, and goes ahead once it is done; --wait-timeout gives up, saying so.
name="a run stopped mid-append"
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep gen_I_5000
if start_stopped .txt "$mid_append" "$bin/gen_I_5000" 2>/dev/null; then
  held=$(ls -A | sed -n 's/^\.\(.*\)\.append$/\1/p')
  [ -n "$held" ] && ok || bad "$name: no record while it appends"
  for f in $held; do
    [ "$("$bin/instgen" verify "$f" 2>&1)" = "$f: being appended to by a running process (pid $pid)" ] && ok ||
      bad "$name: verify: $("$bin/instgen" verify "$f" 2>&1)"
  done
  f=$(echo "$held" | head -n 1) tt=${f##*_} tt=${tt%.txt}
  waiting="instgen: waiting for another run writing $f (pid $pid)…"
  "$bin/instgen" generate --type I --n 5000 --instances "$tt" --append --wait-timeout 0.5 --no-progress 2>"$work/err"
  rc=$?
  [ "$rc" -eq 1 ] && [ "$(cat "$work/err")" = "$waiting"$'\n'"instgen: $f: in use by another run" ] && ok ||
    bad "$name, --wait-timeout: exit $rc, stderr '$(cat "$work/err")'"
  "$bin/instgen" generate --type I --n 5000 --instances "$tt" --append --no-progress 2>"$work/err" &
  waiter=$!
  for _ in $(seq 200); do [ -s "$work/err" ] && break; sleep 0.05; done
  [ "$(cat "$work/err")" = "$waiting" ] && ok || bad "$name, waiting: stderr '$(cat "$work/err")'"
else
  bad "$name: ended before it was stopped"
  f= waiter=
fi
finish_stopped
[ "$rc" -eq 0 ] && ok || bad "$name: the stopped run: exit $rc"
if [ -n "$waiter" ]; then
  wait "$waiter"
  rc=$?
  [ "$rc" -eq 0 ] && [ "$(copies_in "$f")" = 2 ] && ok || bad "$name, waiting: exit $rc, $f holds $(copies_in "$f") copies"
fi
cd "$work" || exit 1

# --no-wait: a file another run is writing is refused at once, by name, and left alone. The
# other run is one that holds the file's lock for as long as the case takes (flock(1) takes the
# same lock as the writers), so that how fast a run is (a sanitizer build) changes nothing.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
"$bin/instgen" generate --type I --n 60 --instances 1 --no-progress --out "$dir"
cp "$dir/I_60_1.txt" "$work/held"
if command -v flock >/dev/null; then
  # -o: the lock stays with flock itself, not with the command it waits for; that command says
  # the lock is held, then waits for its input to end.
  coproc holder { flock -o "$dir/I_60_1.txt" sh -c 'echo held && read -r _'; }
  holder_pid=$holder_PID holder_in=${holder[1]}
  read -r held <&"${holder[0]}"
  [ "$held" = held ] && ok || bad "--no-wait: flock could not take the lock"
  for mode in --append ""; do
    # shellcheck disable=SC2086
    (cd "$dir" && "$bin/instgen" generate --type I --n 60 --instances 1 $mode --no-wait --no-progress >/dev/null 2>"$work/err")
    rc=$?
    [ "$rc" -eq 1 ] && ok || bad "--no-wait ${mode:-replacing}: exit $rc"
    [ "$(cat "$work/err")" = "instgen: I_60_1.txt: in use by another run" ] && ok || bad "--no-wait ${mode:-replacing}: stderr '$(cat "$work/err")'"
  done
  exec {holder_in}>&-
  wait "$holder_pid"
  cmp -s "$dir/I_60_1.txt" "$work/held" && ok || bad "--no-wait: the other run's file was changed"
  # Once the other run is done, the same command goes ahead.
  (cd "$dir" && "$bin/instgen" generate --type I --n 60 --instances 1 --append --no-wait --no-progress) && ok || bad "--no-wait: refused a file no one holds"
  (cd "$dir" && "$bin/instgen" verify I_60_1.txt | grep -qx 'I_60_1.txt: holds 2 copies') && ok || bad "--no-wait: the append after the other run"
else
  skip "--no-wait (needs flock(1))"
fi

