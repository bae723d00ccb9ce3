#!/usr/bin/env bash
# Loading I_5000_1.txt through the Rust binding against the C++ library's load(), side by
# side: the binding's example `load` (bindings/rust/instgen/examples/load.rs) and load_bench,
# which read the file and sum every value alike, run in turn (C++, Rust, C++, ...), on all the
# cores and pinned to one (taskset), each process's own timing of its load and the whole
# process's wall time, as medians (and minima: the other engineers' builds share the machine)
# and ratios.
#
# usage: bench/rust_load.sh [-B BUILD] [-d DIR] [-R ROUNDS]
#   -B BUILD   a build configured with -DINSTGEN_BENCH=ON and built (default <repo>/build):
#              its bin/load_bench, bin/instgen and lib/libinstgen.so
#   -d DIR     the folder for the 261 MB file (default: a new one in BUILD, removed after)
#   -R ROUNDS  rounds (default 11)
# The example is built in release with Debian's cargo, into BUILD/bindings/rust/bench-target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
dir=""
rounds=11
while getopts "B:d:R:h" opt; do
  case $opt in
    B) build=$(realpath "$OPTARG") ;;
    d) dir=$OPTARG ;;
    R) rounds=$OPTARG ;;
    *) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "rust_load.sh: -R takes a positive count" >&2; exit 2; }
for f in bin/load_bench bin/instgen lib/libinstgen.so; do
  [[ -e $build/$f ]] || { echo "rust_load.sh: no $build/$f (configure with -DINSTGEN_BENCH=ON and build)" >&2; exit 1; }
done
cargo=${CARGO:-/usr/bin/cargo}
rust_dir=$build/bindings/rust
mkdir -p "$rust_dir"
CARGO_HOME=$rust_dir/cargo-home CARGO_TARGET_DIR=$rust_dir/bench-target RUSTC=$(dirname "$cargo")/rustc \
  INSTGEN_LIB_DIR=$build/lib "$cargo" build -q --offline --locked --release --example load \
  --manifest-path "$root/bindings/rust/Cargo.toml"
rust_load=$rust_dir/bench-target/release/examples/load
export LD_LIBRARY_PATH=$build/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

made=0
if [[ -z $dir ]]; then
  dir=$(mktemp -d "$build/rust_load.XXXXXX")
  made=1
fi
stamps=$(mktemp -d)
cleanup() {
  rm -rf "$stamps"
  if ((made)); then rm -rf "$dir"; fi
}
trap cleanup EXIT
"$build/bin/instgen" generate -t I -n 5000 -i 1 --no-progress -o "$dir"
file=$dir/I_5000_1.txt

# One run: its own timing of the load to NAME.load, the process's wall time to NAME.wall, and
# what it printed, which both programs must agree on.
timed() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$@" --time "$file" >"$stamps/$name.out" 2>>"$stamps/$name.load"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >>"$stamps/$name.wall"
}
"$build/bin/load_bench" "$file" >/dev/null # the file into the page cache
one_cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
for ((r = 0; r < rounds; r++)); do
  timed cpp "$build/bin/load_bench"
  timed rust "$rust_load"
  timed cpp1 taskset -c "$one_cpu" "$build/bin/load_bench"
  timed rust1 taskset -c "$one_cpu" "$rust_load"
done
cmp -s "$stamps/cpp.out" "$stamps/rust.out" ||
  { echo "rust_load.sh: the two loads read different values: $(cat "$stamps/cpp.out") / $(cat "$stamps/rust.out")" >&2; exit 1; }

median() { sort -g "$stamps/$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -g "$stamps/$1" | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "I_5000_1.txt ($(stat -c %s "$file") bytes), $rounds rounds in turn; seconds of the load, median (least)"
for cores in all one; do
  suffix=
  [[ $cores == one ]] && suffix=1
  echo "on $cores $([[ $cores == all ]] && echo "the $(nproc) cores" || echo "core (CPU $one_cpu)")"
  printf '  %-38s %8.4f (%.4f)\n' "C++ load() (load_bench)" "$(median cpp$suffix.load)" "$(least cpp$suffix.load)" \
    "Rust Instance::load (example load)" "$(median rust$suffix.load)" "$(least rust$suffix.load)"
  printf '  %-38s %8s (%s)%s\n' "Rust / C++, the load" "$(ratio "$(median rust$suffix.load)" "$(median cpp$suffix.load)")" \
    "$(ratio "$(least rust$suffix.load)" "$(least cpp$suffix.load)")" "$([[ $cores == all ]] && echo "   target <= 1.1")"
  printf '  %-38s %8s\n' "Rust / C++, whole processes (median)" "$(ratio "$(median rust$suffix.wall)" "$(median cpp$suffix.wall)")"
done
