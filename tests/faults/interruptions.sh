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
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" && fill_keep "$prog"
  if start_stopped .txt "$mid_append" "${cmd[@]}" 2>/dev/null; then
    kill -9 "$pid"
  else
    bad "$(name_of 'kill -9'): ended before it was stopped"
  fi
  finish_stopped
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

