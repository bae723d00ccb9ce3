# Files that are not plain instance files where verify looks: FIFOs, folders it cannot read,
# the frames pzstd writes, a line end that alone differs.

# A FIFO or a device in a folder is not opened by verify (which would wait for a writer, or
# read without end); one given by name is read.
dir=$work/case
rm -rf "$dir" && mkdir -p "$dir"
mkfifo "$dir/I_60_1.txt"
timeout 20 "$bin/instgen" verify "$dir" --type I --n 60 --instances 1-2 >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] && ok || bad "verify of a folder holding a FIFO: exit $rc"
grep -qx "$dir/I_60_1.txt: not a regular file" "$work/out" && ok || bad "verify of a folder holding a FIFO: '$(cat "$work/out")'"
timeout 20 "$bin/instgen" generate --type I --n 60 --instances 1 --out - >"$dir/I_60_1.txt" & writer=$!
timeout 20 "$bin/instgen" verify "$dir/I_60_1.txt" >"$work/out" 2>"$work/err"
rc=$?
wait "$writer"
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "$dir/I_60_1.txt: OK" ] && ok || bad "verify of a FIFO by name: exit $rc, '$(cat "$work/out" "$work/err")'"
# A folder that cannot be read is a failure to read (2), not a file that differs.
if [ ${#as_limited_user[@]} -gt 0 ]; then
  rm -rf "$dir" && mkdir -p "$dir/locked" && chmod 000 "$dir/locked" && chmod 755 "$dir" && chmod 711 "$work"
  "${as_limited_user[@]}" "$bin/instgen" verify "$dir/locked" >/dev/null 2>"$work/err"
  rc=$?
  [ "$rc" -eq 2 ] && ok || bad "verify of an unreadable folder: exit $rc ($(cat "$work/err"))"
else
  skip "verify of an unreadable folder ($limited_why)"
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
