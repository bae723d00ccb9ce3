# Folders others may write to (sticky, world-writable): what another user left there is not
# trusted, and a folder that refuses a temporary is named.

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
  [ "$mode" = named ] && env=("${preload[@]}" FAIL_NO_TMPFILE=1)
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
  skip "another user's append record ($limited_why)"
fi

# A directory that refuses a temporary (here: not writable by the user) is named. It refuses
# the record of an append too, and an append without its record would be unguarded (a run
# killed mid-append would leave part of an instance no one can tell from a whole one): the
# programs and --append refuse, saying so, and write nothing.
if [ ${#as_limited_user[@]} -gt 0 ]; then
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir" && chmod 755 "$dir" && chmod 711 "$work"
  printf '%s' "$keep" >"$dir/I_60_1.txt" && chown 65534 "$dir/I_60_1.txt"
  (cd "$dir" && "${as_limited_user[@]}" "$bin/instgen" generate --type I --n 60 --instances 1 >"$work/out" 2>"$work/err")
  rc=$?
  msg="instgen: I_60_1.txt: cannot make a temporary file in '.': Permission denied"
  [ "$rc" -eq 1 ] && ok || bad "directory refuses a temporary: exit $rc"
  [ "$(cat "$work/err")" = "$msg" ] && ok || bad "directory refuses a temporary: stderr '$(cat "$work/err")'"
  [ "$(cat "$dir/I_60_1.txt")" = $'keep\r' ] && ok || bad "directory refuses a temporary: the file changed"
  for k in $(seq 10); do printf '%s' "$keep" >"$dir/I_3000_$k.txt" && chown 65534 "$dir/I_3000_$k.txt"; done
  # command | file | program
  while IFS='|' read -r cmd files prog; do
    name="directory refuses the record of an append, $prog"
    # shellcheck disable=SC2086
    (cd "$dir" && "${as_limited_user[@]}" $cmd >/dev/null 2>"$work/err")
    rc=$?
    [ "$rc" -eq 1 ] && ok || bad "$name: exit $rc ($(cat "$work/err"))"
    # Files written at once fail together, and no further one is begun after a failure.
    wrong=$(grep -v -x -e "$prog: cannot record the append beside [^ ]*: Permission denied; nothing written" "$work/err")
    [ -s "$work/err" ] && [ -z "$wrong" ] && ok || bad "$name: stderr '$(cat "$work/err")'"
    changed=
    for f in $files; do [ "$(cat "$dir/$f")" = $'keep\r' ] || changed+=" $f"; done
    [ -z "$changed" ] && ok || bad "$name: changed$changed"
  done <<TABLE
$bin/instgen generate --type I --n 60 --instances 1 --append|I_60_1.txt|instgen
$bin/gen_I_3000|$(printf 'I_3000_%s.txt ' $(seq 10))|gen_I_3000
TABLE
else
  skip "a directory that refuses a temporary and a record ($limited_why)"
fi

# Links in shared folders: where the kernel does not refuse them itself (fs.protected_symlinks
# 0), a link another user planted in a sticky folder anyone may write to is not followed, by
# the programs nor by instgen, replacing or appending; the file it points to is untouched. A
# link of one's own there is followed.
# The setting is machine-wide: it is lowered for these rows only in CI (CI=true) or when asked
# (INSTGEN_LOWER_PROTECTED_SYMLINKS=1), and put back as it was once they are done. Runs of this
# table at the same time (other builds') take turns at these rows, each holding the setting's
# file locked, so that none puts the setting back under another's rows.
may_lower=0
[ "${CI:-}" = true ] || [ "${INSTGEN_LOWER_PROTECTED_SYMLINKS:-}" = 1 ] && may_lower=1
setting=
if [ -e /proc/sys/fs/protected_symlinks ] && command -v flock >/dev/null; then
  exec {setting}</proc/sys/fs/protected_symlinks && flock "$setting"
fi
protected_before=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)
restore_protected() {
  if [ -n "$protected_before" ] && [ "$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)" != "$protected_before" ]; then
    echo "$protected_before" >/proc/sys/fs/protected_symlinks
  fi
}
if [ ${#as_limited_user[@]} -gt 0 ] && { [ "$protected_before" = 0 ] ||
  { [ "$may_lower" -eq 1 ] && (echo 0 >/proc/sys/fs/protected_symlinks) 2>/dev/null; }; }; then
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
  # Another user swapping the name between a plain file of theirs and a link of theirs to a
  # file of root's, as fast as it can, while root's runs write there: no run writes the linked
  # file, or changes its mode, whatever moment the swap meets.
  printf 'precious\n' >"$work/precious" && chmod 600 "$work/precious"
  # command | file | runs
  while IFS='|' read -r cmd target runs; do
    name="a link swapped in while the run opens, $cmd"
    rm -rf "$dir" && mkdir -p "$dir" && chmod 1777 "$dir"
    "${as_limited_user[@]}" perl -e 'my ($d, $t, $to) = @ARGV; for (;;) {
      symlink($to, "$d/.l"); rename("$d/.l", "$d/$t"); open(my $f, ">", "$d/.p") and close($f); rename("$d/.p", "$d/$t") }' \
      "$dir" "$target" "$work/precious" &
    swapper=$!
    for _ in $(seq "$runs"); do
      rm -f "$dir"/*.txt
      # shellcheck disable=SC2086
      (cd "$dir" && $cmd >/dev/null 2>&1)
    done
    kill "$swapper" && wait "$swapper" 2>/dev/null
    [ "$(cat "$work/precious")" = precious ] && [ "$(stat -c %a "$work/precious")" = 600 ] && ok ||
      bad "$name: the linked file changed ($(stat -c '%a %s' "$work/precious"))"
  done <<TABLE
$bin/instgen generate --type I --n 60 --instances 1 --append|I_60_1.txt|200
$bin/instgen generate --type I --n 60 --instances 1|I_60_1.txt|200
$bin/gen_I_3000|I_3000_4.txt|5
TABLE
elif [ ${#as_limited_user[@]} -eq 0 ]; then
  skip "links planted in a shared folder ($limited_why)"
elif [ "$may_lower" -eq 0 ]; then
  skip "links planted in a shared folder (needs fs.protected_symlinks=0, lowered only in CI or with INSTGEN_LOWER_PROTECTED_SYMLINKS=1)"
else
  skip "links planted in a shared folder (needs fs.protected_symlinks=0)"
fi
restore_protected
if [ -n "$setting" ]; then exec {setting}<&-; fi
