#!/usr/bin/env bash
# Whole-process benchmarks against floors measured in the same run, interleaved (A B A B ...),
# reported as medians and ratios. Sections (default: write load compress pipe sums):
#
#   write      gen_I_5000 against the reserved-write floor (floor_writer --fallocate: each
#              file's blocks reserved, then the same file sizes from a ready buffer, as many
#              writer threads, the same write size), on 1, 2 and all cores (taskset); the floor
#              without the reservation for information
#   load       instgen::load of I_5000_1.txt (plain and .zst) against cat, zstd -dc, an fscanf
#              loop and numpy.loadtxt; all cores and 1 core; peak RSS
#   compress   --compress gz and zst of the ten I_5000 files, and of one, against writing them
#              plain and running pigz -6 / zstd -T0 -3 on them
#   pipe       one file to a pipe (--out - | wc -c) with the default threads and pinned to 1 core
#   sums       list --sha256 --eol lf of the ten I_5000 files (outside the canonical table, so
#              hashed as they are formatted) against sha256sum of the same files in the page
#              cache; all cores and 1 core; the sums must agree
#   all80      every program (as instgen list gives the canonical set) one after another
#              against the reserved-write floor for all canonical files (29 GB of writes; not
#              in the default)
#   reference  the plain one-fprintf-per-line writer (bench/reference_writer.cpp) on gen_I_5000
#   large      one large instance (I, N = 30000, 10 GB; -N for another N) written by
#              `instgen generate` with every core offered against the reserved-write floor
#              writing one file of its size with one thread, as one file is written (not in
#              the default)
#   builds     this build against another (-A DIR, a build's bin/ folder, e.g. of the commit
#              before a change): gen_I_5000 and gen_IV_5000 on all cores and on 1 core, and
#              load_bench of I_5000_1.txt and IV_5000_1.txt on 1 core, and instgen generate of
#              one I_15000 file on all cores, the two builds' runs interleaved (not in the
#              default)
#
# Other engineers' builds share the machine: every ratio is taken against a floor measured
# in the same run, between the same runs. Every write ratio is taken against the floor that
# reserves each file's blocks before writing it, as the programs do: without the reservation
# ext4 books every block as its write arrives, a cost the programs do not pay.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/compare.sh [-B DIR] [-n] [-d DIR] [-R K] [-A DIR] [-N N] [SECTION...]

  -B DIR  build directory (default <repo>/build-bench, configured with INSTGEN_BENCH=ON and
          built first unless -n)
  -n      use what DIR holds; do not configure or build
  -d DIR  an empty directory for the files (default: a new one under the build directory);
          it decides the file system measured
  -R K    rounds of each interleaved comparison (default 5; medians are printed)
  -A DIR  the bin/ folder of another build, for the builds section
  -N N    the N of the large section's instance (default 30000)
  -h      this text
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=""
rounds=5
do_build=1
other=""
large_n=30000
while getopts "B:nd:R:A:N:h" opt; do
  case $opt in
    B) build=$(realpath -m "$OPTARG") ;;
    n) do_build=0 ;;
    d) work=$OPTARG ;;
    R) rounds=$OPTARG ;;
    A) other=$(realpath "$OPTARG") ;;
    N) large_n=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
sections=("$@")
((${#sections[@]})) || sections=(write load compress pipe sums)
for s in "${sections[@]}"; do
  case $s in write | load | compress | pipe | sums | all80 | large | reference | builds) ;; *) usage >&2; exit 2 ;; esac
  [[ $s != builds || -n $other ]] || { echo "compare.sh: the builds section needs -A DIR" >&2; exit 2; }
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: -R takes a positive count" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "compare.sh: needs GNU time at /usr/bin/time" >&2; exit 1; }

if ((do_build)); then
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DINSTGEN_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$build" -j 8 >/dev/null
fi
bin=$build/bin
for p in instgen gen_I_5000 floor_writer load_bench fscanf_loader reference_writer; do
  [[ -x $bin/$p ]] || { echo "compare.sh: no $bin/$p" >&2; exit 1; }
done
instgen=$bin/instgen

if [[ -z $work ]]; then
  mkdir -p "$build"
  work=$(mktemp -d "$build/compare.XXXXXX")
else
  mkdir -p "$work"
  work=$(realpath "$work")
  [[ -z $(ls -A "$work") ]] || { echo "compare.sh: $work is not empty" >&2; exit 1; }
fi
stamps=$(mktemp -d)
cleanup() {
  rm -rf "${work:?}"/* 2>/dev/null || true
  rmdir "$work" 2>/dev/null || true
  rm -rf "$stamps"
}
trap cleanup EXIT

all_cpus=$(taskset -pc $$ | sed 's/.*: //')
ncores=$(nproc)
first_cpu=${all_cpus%%[-,]*}
# The second core of the mask, for the two-core runs.
second_cpu=$(tr ',' '\n' <<<"$all_cpus" | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | sed -n 2p)
cpu_sets=("$first_cpu" "$first_cpu,$second_cpu" "$all_cpus")
cpu_names=("1 core" "2 cores" "$ncores cores")

# Into a regular file the programs write 256 KiB at a time, each write ending on a 256 KiB
# boundary of the file (file_write_unit, generator/ordered_writer.hpp); the floor writes the
# same.
write_size=262144

avail_gb() { df -Pk "$work" | awk 'NR == 2 { printf "%d", $4 / 1048576 }'; }
need_space() {  # GB
  if (($(avail_gb) < $1)); then
    echo "compare.sh: $work has $(avail_gb) GB free; this section needs about $1 GB" >&2
    exit 1
  fi
}

# timed NAME CMD: runs CMD (a shell command) in $work and appends its wall seconds to
# $stamps/NAME, its peak RSS in KiB to $stamps/NAME.rss and its user and system CPU seconds
# to $stamps/NAME.cpu. Fails the run when CMD fails.
timed() {
  local name=$1 cmd=$2 s e
  s=$(date +%s%N)
  if ! (cd "$work" && /usr/bin/time -f "%M %U %S" -o "$stamps/rss.tmp" sh -c "$cmd"); then
    echo "compare.sh: failed: $cmd" >&2
    exit 1
  fi
  e=$(date +%s%N)
  awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }' >>"$stamps/$name"
  awk '{ print $1 }' "$stamps/rss.tmp" >>"$stamps/$name.rss"
  awk '{ print $2, $3 }' "$stamps/rss.tmp" >>"$stamps/$name.cpu"
}
# Median of column COL of FILE.
column_median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median() { column_median "$stamps/$1" 1; }
peak_mib() { if [[ -f $stamps/$1.rss ]]; then sort -g "$stamps/$1.rss" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'; else echo -; fi; }
# Median user and system CPU seconds of NAME's runs, as "U s user + S s system".
cpu_split() { printf '%.2f s user + %.2f s system' "$(column_median "$stamps/$1.cpu" 1)" "$(column_median "$stamps/$1.cpu" 2)"; }
runs() { tr '\n' ' ' <"$stamps/$1" | sed 's/ $//'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() {  # label name [bytes]
  local m
  m=$(median "$2")
  if [[ -n ${3:-} ]]; then
    printf '  %-44s %8.3f s %8.2f GB/s %9s MiB   runs: %s\n' "$1" "$m" "$(awk -v b="$3" -v s="$m" 'BEGIN { print b / s / 1e9 }')" "$(peak_mib "$2")" "$(runs "$2")"
  else
    printf '  %-44s %8.3f s %21s MiB   runs: %s\n' "$1" "$m" "$(peak_mib "$2")" "$(runs "$2")"
  fi
}
clean() { rm -rf "${work:?}"/*; sync; }

# Sizes of a selection as floor_writer takes them (NAME:SIZE ...), from `instgen list`.
floor_files() { "$instgen" list "$@" | awk '$1 ~ /\.txt$/ { printf "%s:%s ", $1, $6 }'; }
total_bytes() { "$instgen" list "$@" | awk '$1 == "total:" { print $5 }'; }
# check_files NAME:SIZE...: after a write run, each file in $work must have its size and hold
# no blocks past it (a reservation left behind, or a file written twice, would pass unseen in
# the times).
check_files() {
  local f name size got blocks
  for f in "$@"; do
    name=${f%:*}
    size=${f##*:}
    read -r got blocks < <(stat -c '%s %b' "$work/$name") || { echo "compare.sh: no $name after the run" >&2; exit 1; }
    if ((got != size)) || ((blocks * 512 > size + size / 10 + 1048576)); then
      echo "compare.sh: $name: $got bytes in $((blocks * 512)) bytes of blocks, expected $size" >&2
      exit 1
    fi
  done
}

# against_floor NAME ROUNDS OURS FLOOR FILE...: ROUNDS interleaved runs of the command OURS
# and the reserved-write floor FLOOR, each into an empty folder and its files checked, timed as
# NAME.ours and NAME.floor.
against_floor() {
  local name=$1 n=$2 ours=$3 floor=$4 r
  shift 4
  for ((r = 0; r < n; r++)); do
    clean; timed "$name.ours" "$ours"; check_files "$@"
    clean; timed "$name.floor" "$floor"; check_files "$@"
  done
  clean
}
# floor_rows NAME LABEL BYTES: the rows of against_floor's runs and their ratio.
floor_rows() {
  row "$2" "$1.ours" "$3"
  row "floor (reserved)" "$1.floor" "$3"
  printf '  %-44s %8s\n' "ours / floor" "$(ratio "$(median "$1.ours")" "$(median "$1.floor")")"
}

echo "instgen compare ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo "machine: $ncores cores available ($(nproc --all) online), $(free -g | awk '/^Mem:/ { print $2 }') GiB RAM, $(uname -srm); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "directory: $work ($(df -PT "$work" | awk 'NR == 2 { print $2 }')); $rounds interleaved rounds, medians"

# ---- write: gen_I_5000 against the reserved-write floor ----
section_write() {
  need_space 6
  local files bytes chunk
  files=$(floor_files --type I --n 5000)
  bytes=$(total_bytes --type I --n 5000)
  chunk=$write_size
  echo
  echo "write: gen_I_5000, 10 files, $bytes bytes; floor: floor_writer --fallocate, chunk $chunk bytes"
  for k in 0 1 2; do
    local cpus=${cpu_sets[$k]} threads
    threads=$(taskset -c "$cpus" nproc)
    ((threads > 10)) && threads=10
    for ((r = 0; r < rounds; r++)); do
      clean; timed "w$k.ours" "taskset -c $cpus '$bin/gen_I_5000'"; check_files $files
      clean; timed "w$k.floor" "taskset -c $cpus '$bin/floor_writer' --fallocate $threads $chunk $files"; check_files $files
      clean; timed "w$k.plain" "taskset -c $cpus '$bin/floor_writer' $threads $chunk $files"; check_files $files
    done
    clean
    echo " ${cpu_names[$k]}, writer threads: $threads"
    row "gen_I_5000" "w$k.ours" "$bytes"
    row "floor (reserved)" "w$k.floor" "$bytes"
    row "floor without reserving (for information)" "w$k.plain" "$bytes"
    printf '  %-44s %8s\n' "ours / floor" "$(ratio "$(median "w$k.ours")" "$(median "w$k.floor")")"
    printf '  %-44s %8s\n' "floor without reserving / floor" "$(ratio "$(median "w$k.plain")" "$(median "w$k.floor")")"
    # Where the time goes: the program's user time is its formatting, which the floor does
    # not do; system time is the kernel's copy, which both pay.
    printf '  %-44s %s\n' "CPU, gen_I_5000 (medians)" "$(cpu_split "w$k.ours")"
    printf '  %-44s %s\n' "CPU, floor (medians)" "$(cpu_split "w$k.floor")"
  done
}

# ---- load: instgen::load against the read floor and the usual loaders ----
section_load() {
  need_space 1
  local f=I_5000_1.txt bytes inst_mib
  "$instgen" generate --type I --n 5000 --instances 1 --out "$work" --no-progress
  "$instgen" generate --type I --n 5000 --instances 1 --out "$work" --no-progress --compress zst
  bytes=$(stat -c %s "$work/$f")
  # The Instance itself: N weights and N(N-1)/2 pair values, 8 bytes each.
  inst_mib=$(awk 'BEGIN { n = 5000; printf "%.1f", (n + n * (n - 1) / 2) * 8 / 1048576 }')
  cat "$work/$f" "$work/$f.zst" >/dev/null
  local py=/usr/bin/python3
  local have_numpy=0
  $py -c 'import numpy' 2>/dev/null && have_numpy=1
  local slow_rounds=$(((rounds + 1) / 2))
  for ((r = 0; r < rounds; r++)); do
    timed l.cat "cat $f > /dev/null"
    timed l.load "'$bin/load_bench' --time $f > /dev/null 2>>'$stamps/l.inproc'"
    timed l.load1 "taskset -c $first_cpu '$bin/load_bench' $f > /dev/null"
    timed l.zcat "zstd -dcq $f.zst > /dev/null"
    timed l.loadz "'$bin/load_bench' $f.zst > /dev/null"
    timed l.verify "'$instgen' verify $f > /dev/null"
    if ((r < slow_rounds)); then
      timed l.fscanf "'$bin/fscanf_loader' $f > /dev/null"
      ((have_numpy)) && timed l.numpy "$py '$root/bench/numpy_loader.py' $f > /dev/null"
    fi
  done
  echo
  echo "load: $f, $bytes bytes, in the page cache; the Instance holds $inst_mib MiB"
  row "cat > /dev/null" l.cat "$bytes"
  row "instgen::load, $ncores cores" l.load "$bytes"
  row "  of which load() itself" l.inproc "$bytes"
  row "instgen::load, 1 core" l.load1 "$bytes"
  row "instgen verify (for information)" l.verify "$bytes"
  row "fscanf loop" l.fscanf "$bytes"
  if ((have_numpy)); then row "numpy.loadtxt" l.numpy "$bytes"; else echo "  numpy.loadtxt: skipped (no numpy for $py)"; fi
  row "zstd -dc $f.zst > /dev/null" l.zcat "$bytes"
  row "instgen::load $f.zst" l.loadz "$bytes"
  local m=$(median l.load)
  printf '  %-44s %8s\n' "load / cat" "$(ratio "$m" "$(median l.cat)")"
  printf '  %-44s %8s\n' "load() itself / cat" "$(ratio "$(median l.inproc)" "$(median l.cat)")"
  printf '  %-44s %8s\n' "verify / cat" "$(ratio "$(median l.verify)" "$(median l.cat)")"
  printf '  %-44s %8s\n' "fscanf / load" "$(ratio "$(median l.fscanf)" "$m")"
  ((have_numpy)) && printf '  %-44s %8s\n' "numpy.loadtxt / load" "$(ratio "$(median l.numpy)" "$m")"
  printf '  %-44s %8s\n' "load .zst / zstd -dc" "$(ratio "$(median l.loadz)" "$(median l.zcat)")"
  # A plain file is read where it lies in the system's cache, mapped: its pages count in the
  # peak RSS without being the process's own memory.
  printf '  %-44s %8s MiB (the Instance + %s MiB, of which the mapped file %s MiB)\n' "load peak RSS" "$(peak_mib l.load)" \
    "$(awk -v p="$(peak_mib l.load)" -v i="$inst_mib" 'BEGIN { printf "%.1f", p - i }')" \
    "$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')"
  clean
}

# ---- compress: every core busy compressing ----
section_compress() {
  need_space 6
  local bytes
  bytes=$(total_bytes --type I --n 5000)
  for ((r = 0; r < rounds; r++)); do
    clean; timed c.gz10 "'$instgen' generate --type I --n 5000 --compress gz --out . --no-progress"
    clean; timed c.pigz10 "'$instgen' generate --type I --n 5000 --out . --no-progress && pigz -6 I_5000_*.txt"
    clean; timed c.zst10 "'$instgen' generate --type I --n 5000 --compress zst --out . --no-progress"
    clean; timed c.zstd10 "'$instgen' generate --type I --n 5000 --out . --no-progress && zstd -q -T0 -3 --rm I_5000_*.txt"
    clean; timed c.gz1 "'$instgen' generate --type I --n 5000 --instances 1 --compress gz --out . --no-progress"
    clean; timed c.pigz1 "'$instgen' generate --type I --n 5000 --instances 1 --out . --no-progress && pigz -6 I_5000_1.txt"
    clean; timed c.zst1 "'$instgen' generate --type I --n 5000 --instances 1 --compress zst --out . --no-progress"
    clean; timed c.zstd1 "'$instgen' generate --type I --n 5000 --instances 1 --out . --no-progress && zstd -q -T0 -3 --rm I_5000_1.txt"
  done
  clean
  echo
  echo "compress: the ten I_5000 files ($bytes bytes of text), and instance 1 alone"
  row "--compress gz, ten files" c.gz10
  row "plain, then pigz -6, ten files" c.pigz10
  row "--compress zst, ten files" c.zst10
  row "plain, then zstd -T0 -3, ten files" c.zstd10
  row "--compress gz, one file" c.gz1
  row "plain, then pigz -6, one file" c.pigz1
  row "--compress zst, one file" c.zst1
  row "plain, then zstd -T0 -3, one file" c.zstd1
  printf '  %-44s %8s\n' "gz / (plain + pigz), ten files" "$(ratio "$(median c.gz10)" "$(median c.pigz10)")"
  printf '  %-44s %8s\n' "zst / (plain + zstd), ten files" "$(ratio "$(median c.zst10)" "$(median c.zstd10)")"
  printf '  %-44s %8s\n' "gz / (plain + pigz), one file" "$(ratio "$(median c.gz1)" "$(median c.pigz1)")"
  printf '  %-44s %8s\n' "zst / (plain + zstd), one file" "$(ratio "$(median c.zst1)" "$(median c.zstd1)")"
}

# ---- pipe: one file's text through a pipe ----
section_pipe() {
  local sel="--type I --n 15000 --instances 1" bytes
  bytes=$(total_bytes $sel)
  for ((r = 0; r < rounds; r++)); do
    timed p.all "'$instgen' generate $sel --out - | wc -c > /dev/null"
    timed p.one "taskset -c $first_cpu '$instgen' generate $sel --out - | wc -c > /dev/null"
  done
  echo
  echo "pipe: $sel --out - | wc -c, $bytes bytes"
  row "default threads ($ncores)" p.all "$bytes"
  row "pinned to 1 core (taskset)" p.one "$bytes"
  printf '  %-44s %8s\n' "default / pinned" "$(ratio "$(median p.all)" "$(median p.one)")"
}

# ---- sums: SHA-256 of text never written, against hashing the written files ----
section_sums() {
  need_space 3
  local sel="--type I --n 5000 --eol lf" bytes
  bytes=$(total_bytes $sel)
  "$instgen" generate $sel --out "$work" --no-progress
  cat "$work"/I_5000_*.txt >/dev/null
  "$instgen" list --sha256 $sel >"$stamps/sums.ours"
  (cd "$work" && sha256sum I_5000_*.txt) >"$stamps/sums.floor"
  if ! cmp -s <(sort "$stamps/sums.ours") <(sort "$stamps/sums.floor"); then
    echo "compare.sh: list --sha256 $sel disagrees with sha256sum" >&2
    exit 1
  fi
  # sha256sum takes ten seconds and more: half the rounds.
  local slow_rounds=$(((rounds + 1) / 2))
  for ((r = 0; r < rounds; r++)); do
    timed s.ours "'$instgen' list --sha256 $sel > /dev/null"
    if ((r < slow_rounds)); then timed s.floor "sha256sum I_5000_*.txt > /dev/null"; fi
    timed s.ours1 "taskset -c $first_cpu '$instgen' list --sha256 $sel > /dev/null"
    if ((r < slow_rounds)); then timed s.floor1 "taskset -c $first_cpu sha256sum I_5000_*.txt > /dev/null"; fi
  done
  clean
  echo
  echo "sums: list --sha256 $sel, $bytes bytes; floor: sha256sum of the written files, in the page cache"
  row "list --sha256, $ncores cores" s.ours "$bytes"
  row "sha256sum" s.floor "$bytes"
  row "list --sha256, 1 core" s.ours1 "$bytes"
  row "sha256sum, 1 core" s.floor1 "$bytes"
  printf '  %-44s %8s\n' "ours / sha256sum" "$(ratio "$(median s.ours)" "$(median s.floor)")"
  printf '  %-44s %8s\n' "ours / sha256sum, 1 core" "$(ratio "$(median s.ours1)" "$(median s.floor1)")"
}

# ---- all80: every program against the reserved-write floor for all canonical files ----
section_all80() {
  need_space 30
  local bytes progs
  # One program per (type, N) of the canonical set, in its order.
  progs=$("$instgen" list | awk 'NR > 1 && $1 != "total:" {print "gen_" $2 "_" $3}' | uniq)
  bytes=$(total_bytes)
  local threads=$ncores
  ((threads > 10)) && threads=10
  local floor_cmd="" all_files=""
  for p in $progs; do
    local t=${p#gen_} n
    n=${t#*_}
    t=${t%_*}
    local files
    files=$(floor_files --type "$t" --n "$n")
    floor_cmd+="'$bin/floor_writer' --fallocate $threads $write_size $files && "
    all_files+="$files "
  done
  floor_cmd+="true"
  local ours_cmd=""
  for p in $progs; do ours_cmd+="'$bin/$p' && "; done
  ours_cmd+="true"
  against_floor a $(((rounds + 1) / 2)) "$ours_cmd" "$floor_cmd" $all_files
  echo
  echo "all80: every program one after another, $bytes bytes"
  floor_rows a "every program" "$bytes"
}

# ---- large: one large instance by `instgen generate`, all cores offered ----
section_large() {
  local sel="--type I --n $large_n --instances 1" files bytes gb
  files=$(floor_files $sel)
  bytes=$(total_bytes $sel)
  gb=$(awk -v b="$bytes" 'BEGIN { printf "%d", b / 1e9 + 2 }')
  need_space "$gb"
  # The floor writes the one file with one thread, as the command does: a file's writes go
  # out one at a time, in order, from one thread (the command's second thread only formats).
  against_floor g "$rounds" "'$instgen' generate $sel --out . --no-progress" \
    "'$bin/floor_writer' --fallocate 1 $write_size $files" $files
  echo
  echo "large: instgen generate $sel on $ncores cores, $bytes bytes; floor: floor_writer --fallocate, one thread"
  floor_rows g "instgen generate" "$bytes"
  printf '  %-44s %s\n' "CPU, instgen generate (medians)" "$(cpu_split g.ours)"
  printf '  %-44s %s\n' "CPU, floor (medians)" "$(cpu_split g.floor)"
}

# ---- reference: the plain writer ----
section_reference() {
  need_space 6
  clean; timed ref.ours "'$bin/gen_I_5000'"
  clean; timed ref.plain "'$bin/reference_writer' I 5000 10"
  clean
  echo
  echo "reference: gen_I_5000 against the plain writer (full matrix, one fprintf per line)"
  row "gen_I_5000" ref.ours
  row "reference_writer I 5000" ref.plain
  printf '  %-44s %8s\n' "reference / ours" "$(ratio "$(median ref.plain)" "$(median ref.ours)")"
}

# ---- builds: this build against another, interleaved ----
section_builds() {
  local p k cpus name
  need_space 8
  for p in gen_I_5000 gen_IV_5000 load_bench instgen; do
    [[ -x $other/$p ]] || { echo "compare.sh: no $other/$p" >&2; exit 1; }
  done
  echo
  echo "builds: $bin (this) against $other (other), $rounds interleaved rounds"
  for p in gen_I_5000 gen_IV_5000; do
    for k in 0 2; do
      cpus=${cpu_sets[$k]}
      name="b.$p.$k"
      for _ in $(seq "$rounds"); do
        clean; timed "$name.other" "taskset -c $cpus '$other/$p'"
        clean; timed "$name.this" "taskset -c $cpus '$bin/$p'"
      done
      row "$p, ${cpu_names[$k]}, other" "$name.other"
      row "$p, ${cpu_names[$k]}, this" "$name.this"
      printf '  %-44s %8s\n' "this / other" "$(ratio "$(median "$name.this")" "$(median "$name.other")")"
    done
  done
  clean
  "$instgen" generate --no-progress -t I,IV -n 5000 -i 1 -o "$work" >/dev/null
  for p in I IV; do
    name="b.load.$p"
    for _ in $(seq "$rounds"); do
      timed "$name.other" "taskset -c $first_cpu '$other/load_bench' ${p}_5000_1.txt >/dev/null"
      timed "$name.this" "taskset -c $first_cpu '$bin/load_bench' ${p}_5000_1.txt >/dev/null"
    done
    row "load ${p}_5000_1.txt, 1 core, other" "$name.other"
    row "load ${p}_5000_1.txt, 1 core, this" "$name.this"
    printf '  %-44s %8s\n' "this / other" "$(ratio "$(median "$name.this")" "$(median "$name.other")")"
  done
  clean
  name=b.large
  for _ in $(seq "$rounds"); do
    clean; timed "$name.other" "'$other/instgen' generate --no-progress -t I -n 15000 -i 1 -o ."
    clean; timed "$name.this" "'$instgen' generate --no-progress -t I -n 15000 -i 1 -o ."
  done
  clean
  row "generate I_15000_1.txt, $ncores cores, other" "$name.other"
  row "generate I_15000_1.txt, $ncores cores, this" "$name.this"
  printf '  %-44s %8s\n' "this / other" "$(ratio "$(median "$name.this")" "$(median "$name.other")")"
}

for s in "${sections[@]}"; do "section_$s"; done
