# Limits: threads and processes the system refuses, address space, and hostile files that
# would make a load read or hold far more than they bear out.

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
    u*) [ ${#as_limited_user[@]} -eq 0 ] && { skip "$name ($limited_why)"; continue; }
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

# An --out path so long that the name of an append's record beside a file passes the system's
# limit on a path while the file's own does not: the append is refused before a byte is
# written, rather than made with no record to mend it by.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
long=$dir
while [ ${#long} -lt 3800 ]; do long+=/$(printf 'd%.0s' $(seq 200)); done
long+=/$(printf 'e%.0s' $(seq $((4080 - ${#long} - 1))))
mkdir -p "$long" || bad "a long --out: cannot make it"
"$bin/instgen" generate --type I --n 60 --instances 1 --append --no-progress --out "$long" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] && ok || bad "a long --out, --append: exit $rc"
[ "$(cat "$work/err")" = "instgen: cannot record the append beside $long/I_60_1.txt: File name too long; nothing written" ] &&
  ok || bad "a long --out, --append: stderr '$(cat "$work/err")'"
[ -z "$(ls -A "$long")" ] && ok || bad "a long --out, --append: left $(ls -A "$long")"
rm -rf "$dir"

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
