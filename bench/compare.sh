#!/usr/bin/env bash
# Whole-process comparison, in one directory on one machine, of
#   - a generator program (or all eight),
#   - the plain writer (bench/reference_writer.cpp: the full N x N store, one fprintf per line),
#   - the floor: cat of the very bytes the programs wrote into new files beside them.
# Prints wall time, peak RSS and the ratios ours/floor and reference/ours.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/compare.sh [options] [PROGRAM | all]

PROGRAM   a program in the build's bin/ (default gen_I_5000) or a path to any program that
          writes its instance files into the working directory; "all" runs the eight programs.

  -B DIR  build directory (default: <repo>/build-bench); configured with INSTGEN_BENCH=ON and
          built first, unless -n
  -n      do not configure or build; use what DIR holds
  -d DIR  where the files are written (default: a new directory under the build directory);
          it must be empty
  -r K    reference writer: instances 1..K of each program only, its wall time scaled by 10/K
          (default: 10 for one program, 1 for all; 0 skips the reference; it is slow)
  -j K    all: run K programs at a time (default 1, one after another); the floor's cat jobs
          are grouped per program and run K at a time too
  -R K    run the programs and the floors K times and keep the fastest of each (default 2:
          the first run is often much slower, while the page cache grows into fresh memory)
  -h      this text

Each phase removes its files before the next begins (they are GBs), and nothing written is
left at the end.
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=""
ref_count=""
parallel=1
repeats=2
do_build=1
while getopts "B:nd:r:j:R:h" opt; do
  case $opt in
    B) build=$(realpath -m "$OPTARG") ;;
    n) do_build=0 ;;
    d) work=$OPTARG ;;
    r) ref_count=$OPTARG ;;
    j) parallel=$OPTARG ;;
    R) repeats=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
target=${1:-gen_I_5000}
[[ $# -le 1 ]] || { usage >&2; exit 2; }
for v in "$parallel" "$repeats" "${ref_count:-0}"; do
  [[ $v =~ ^[0-9]+$ ]] || { echo "compare.sh: not a count: $v" >&2; exit 2; }
done
((parallel >= 1 && repeats >= 1)) || { echo "compare.sh: -j and -R take at least 1" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "compare.sh: needs GNU time at /usr/bin/time" >&2; exit 1; }

all_programs="gen_I_3000 gen_I_5000 gen_II_3000 gen_II_5000 gen_III_3000 gen_III_5000 gen_IV_3000 gen_IV_5000"
if [[ $target == all ]]; then
  names=$all_programs
  : "${ref_count:=1}"
else
  names=$target
  : "${ref_count:=10}"
fi
((ref_count <= 10)) || { echo "compare.sh: -r takes 0..10" >&2; exit 2; }

# ---- Build ----
if ((do_build)); then
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DINSTGEN_BENCH=ON \
      -DBUILD_TESTING=OFF >/dev/null
  else
    cmake -S "$root" -B "$build" -DINSTGEN_BENCH=ON >/dev/null
  fi
  targets="reference_writer"
  for p in $names; do [[ $p == */* ]] || targets+=" $p"; done
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null
fi
reference=$build/bin/reference_writer

programs=()
for p in $names; do
  [[ $p == */* ]] || p=$build/bin/$p
  [[ -x $p ]] || { echo "compare.sh: no program $p" >&2; exit 1; }
  programs+=("$(realpath "$p")")
done

# Type and N of a program named gen_TYPE_N, for the reference writer and the file names.
type_of() { local b; b=$(basename "$1"); [[ $b =~ ^gen_(I|II|III|IV)_([0-9]+)$ ]] && echo "${BASH_REMATCH[1]}"; }
n_of() { local b; b=$(basename "$1"); [[ $b =~ ^gen_(I|II|III|IV)_([0-9]+)$ ]] && echo "${BASH_REMATCH[2]}"; }

# ---- Working directory and space ----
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
  find "$work" -maxdepth 1 -type f -name '*.txt' -delete 2>/dev/null || true
  rmdir "$work" 2>/dev/null || true
  rm -rf "$stamps"
}
trap cleanup EXIT

# A program's ten files hold about 10 * N(N-1)/2 lines of 20.6 bytes (unknown programs: N=5000).
need_kb=0
for p in "${programs[@]}"; do
  n=$(n_of "$p" || true)
  need_kb=$((need_kb + ${n:-5000} * (${n:-5000} - 1) * 103 / 1024))
done
avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
# The programs' files and the floor's copies exist at once.
if ((avail_kb < 2 * need_kb + 1048576)); then
  echo "compare.sh: $work has $((avail_kb / 1024)) MiB free; about $((2 * need_kb / 1024 + 1024)) MiB needed" >&2
  exit 1
fi

# ---- Timing ----
now() { date +%s.%N; }

# run_jobs PHASE CMD...: runs each CMD (a shell command) in the working directory under GNU
# time, $parallel at a time; leaves "wall peak_rss_kb" in $stamps/PHASE.total and fails if any fails.
run_jobs() {
  local phase=$1 i=0 failed=0 start end pids=()
  shift
  rm -f "$stamps/$phase".[0-9]*
  start=$(now)
  for cmd in "$@"; do
    (cd "$work" && exec /usr/bin/time -f "%e %M" -o "$stamps/$phase.$i" sh -c "$cmd") &
    pids+=($!)
    i=$((i + 1))
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || failed=1; done
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  end=$(now)
  if ((failed)); then
    echo "compare.sh: $phase failed:" >&2
    cat "$stamps/$phase".* >&2
    exit 1
  fi
  cat "$stamps/$phase".[0-9]* | awk -v s="$start" -v e="$end" \
    '$2 > m { m = $2 } END { printf "%.2f %d\n", e - s, m }' >"$stamps/$phase.total"
}

files_of() {  # the files a program wrote: TAG_N_*.txt, or everything new if it is not ours
  local t n
  t=$(type_of "$1" || true)
  n=$(n_of "$1" || true)
  if [[ -n $t ]]; then
    (cd "$work" && ls -1 -- "${t}_${n}"_*.txt)
  else
    (cd "$work" && for f in *.txt; do [[ -f $f ]] && echo "$f"; done)
  fi
}

remove_txt() { find "$work" -maxdepth 1 -type f -name '*.txt' -delete; sync; }

# copy_phase PHASE PREFIX CMD...: the floor's copies, one CMD per program. With one program at
# a time, each program's copies are timed on their own and removed (untimed) before the next,
# so that the page cache holds no more than the programs' files and one program's copies, as
# it did while the programs ran; the walls add up. Otherwise one run of them all.
copy_phase() {
  local phase=$1 prefix=$2 sum=0 peak=0 s k
  shift 2
  sync
  if ((parallel == 1)); then
    for cmd in "$@"; do
      run_jobs "$phase" "$cmd"
      read -r s k <"$stamps/$phase.total"
      sum=$(awk -v a="$sum" -v b="$s" 'BEGIN { printf "%.2f", a + b }')
      if ((k > peak)); then peak=$k; fi
      find "$work" -maxdepth 1 -type f -name "$prefix*.txt" -delete
      sync
    done
    echo "$sum $peak" >"$stamps/$phase.total"
  else
    run_jobs "$phase" "$@"
    find "$work" -maxdepth 1 -type f -name "$prefix*.txt" -delete
    sync
  fi
}

best() {  # best PHASE: keeps the faster of PHASE.total and PHASE.best, and lists every run
  printf '%s ' "$(cut -d' ' -f1 "$stamps/$1.total")" >>"$stamps/$1.runs"
  if [[ ! -f $stamps/$1.best ]] || awk -v a="$(cut -d' ' -f1 "$stamps/$1.total")" \
      -v b="$(cut -d' ' -f1 "$stamps/$1.best")" 'BEGIN { exit !(a < b) }'; then
    cp "$stamps/$1.total" "$stamps/$1.best"
  fi
}

# ---- Our programs, then cat of their files ----
ours_cmds=()
for p in "${programs[@]}"; do ours_cmds+=("exec '$p'"); done
bytes=0
nfiles=0
for ((rep = 1; rep <= repeats; rep++)); do
  remove_txt
  run_jobs ours "${ours_cmds[@]}"
  best ours
  cat_cmds=()
  dd_cmds=()
  nfiles=0
  for p in "${programs[@]}"; do
    list=$(files_of "$p")
    cmd=""
    dd=""
    for f in $list; do
      cmd+="cat '$f' > 'cat_$f'; "
      dd+="dd if='$f' of='dd_$f' bs=1M status=none; "
      nfiles=$((nfiles + 1))
    done
    cat_cmds+=("$cmd")
    dd_cmds+=("$dd")
  done
  bytes=$(cd "$work" && find . -maxdepth 1 -name '*.txt' -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }')
  copy_phase floor cat_ "${cat_cmds[@]}"
  best floor
  copy_phase dd dd_ "${dd_cmds[@]}"
  best dd
  remove_txt
done

# ---- The reference writer ----
ref_note="skipped (-r 0)"
if ((ref_count > 0)); then
  ref_cmds=()
  for p in "${programs[@]}"; do
    t=$(type_of "$p" || true)
    if [[ -z $t ]]; then
      ref_cmds=()
      ref_note="skipped: $(basename "$p") is not named gen_TYPE_N"
      break
    fi
    ref_cmds+=("exec '$reference' $t $(n_of "$p") $ref_count")
  done
  if ((${#ref_cmds[@]} > 0)); then
    run_jobs reference "${ref_cmds[@]}"
    ref_bytes=$(cd "$work" && find . -maxdepth 1 -name '*.txt' -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }')
    remove_txt
    if ((ref_count == 10)); then
      ref_note="all ten instances measured"
    else
      ref_note="ESTIMATE: instances 1..$ref_count of 10 measured, wall time scaled by 10/$ref_count"
    fi
  fi
fi

# ---- Report ----
read -r ours_s ours_kb <"$stamps/ours.best"
read -r floor_s floor_kb <"$stamps/floor.best"
read -r dd_s _ <"$stamps/dd.best"
cores=$(nproc)
echo "instgen compare: $target  ($cores cores available, $(nproc --all) online; $(uname -srm))"
echo "directory: $work ($(df -PT "$work" | awk 'NR == 2 { print $2 }')), $(free -g | awk '/^Mem:/ { print $2 }') GiB RAM"
echo "floor: $(cat --version | head -1) of each file into a new file beside it; programs run $parallel at a time; best of $repeats run(s)"
echo
printf '%-34s %10s %14s %16s\n' "" "wall s" "peak RSS MiB" "bytes"
if [[ -f $stamps/reference.total ]]; then
  read -r ref_raw_s ref_kb <"$stamps/reference.total"
  ref_s=$(awk -v s="$ref_raw_s" -v k="$ref_count" 'BEGIN { printf "%.2f", s * 10 / k }')
  printf '%-34s %10s %14.1f %16s\n' "reference, measured ($ref_count of 10)" "$ref_raw_s" \
    "$(awk -v k="$ref_kb" 'BEGIN { print k / 1024 }')" "$ref_bytes"
  printf '%-34s %10s %14s %16s\n' "reference, for ten instances" "$ref_s" "" ""
fi
printf '%-34s %10s %14.1f %16s\n' "ours ($nfiles files)" "$ours_s" \
  "$(awk -v k="$ours_kb" 'BEGIN { print k / 1024 }')" "$bytes"
printf '%-34s %10s %14.1f %16s\n' "cat floor ($nfiles files)" "$floor_s" \
  "$(awk -v k="$floor_kb" 'BEGIN { print k / 1024 }')" "$bytes"
printf '%-34s %10s %14s %16s\n' "dd bs=1M of the same files" "$dd_s" "" "$bytes"
if ((${#programs[@]} > 1)); then
  line="per program, last run, wall s / peak RSS MiB:"
  for i in "${!programs[@]}"; do
    read -r s k <"$stamps/ours.$i"
    line+=" $(basename "${programs[$i]}") $s/$(awk -v k="$k" 'BEGIN { printf "%.1f", k / 1024 }')"
  done
  echo "$line"
fi
if ((repeats > 1)); then
  echo "every run, wall s: ours $(cat "$stamps/ours.runs")| cat $(cat "$stamps/floor.runs")| dd $(cat "$stamps/dd.runs")"
fi
echo
awk -v o="$ours_s" -v f="$floor_s" -v b="$bytes" 'BEGIN {
  printf "ours / floor       %8.2f   (target <= 1.3 on >= 4 cores, <= 2 on 2 cores)\n", o / f
  printf "ours throughput    %8.2f GB/s; cat floor %.2f GB/s\n", b / o / 1e9, b / f / 1e9 }'
awk -v o="$ours_s" -v d="$dd_s" 'BEGIN { printf "ours / dd          %8.2f   (for information: read and write through user space)\n", o / d }'
if [[ -n ${ref_s:-} ]]; then
  awk -v r="$ref_s" -v o="$ours_s" \
    'BEGIN { printf "reference / ours   %8.1f   (target >= 30)\n", r / o }'
fi
echo "reference: $ref_note"
awk -v k="$ours_kb" 'BEGIN { printf "peak RSS, ours     %8.1f MiB (target <= 32, largest single program)\n", k / 1024 }'
