#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/, writes the seed corpus and runs each target for SECONDS.
#
#   bash fuzz/run.sh SECONDS
#
# Exits non-zero when a target crashes, leaks, hits undefined behaviour or runs out of time
# or memory on one input; the input is left in build-fuzz/findings/, to reproduce the failure
# with `build-fuzz/bin/TARGET_fuzz FILE`.
set -euo pipefail
seconds=${1:?usage: run.sh SECONDS}
cd "$(dirname "$0")/.."
build=build-fuzz
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}

flags="-O2 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(bash scripts/jobs.sh)" --target make_corpus load_fuzz verify_fuzz names_fuzz c_api_fuzz >/dev/null

rm -rf "$build/corpus" "$build/seeds"
"$build/bin/make_corpus" "$build/seeds"
mkdir -p "$build/findings"

# The malloc limit is above the RSS limit: a zstd frame header may ask for a 2 GiB window,
# which is address space until data fills it (the RSS limit bounds what it costs).
# Longest input per target: load's covers a line longer than its line reader holds (64 KiB);
# verify's covers every instance its prefix can choose in full (N = 50 is about 21 KB).
# The C interface's target takes every other target's seeds, read each of its ways.
declare -A max_len=([load]=70000 [verify]=45000 [names]=256 [c_api]=45000)
declare -A seeds=([load]=load [verify]=verify [names]=names [c_api]="load verify names")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
status=0
for t in load verify names c_api; do
  mkdir -p "$build/corpus/$t"
  log="$build/$t.log"
  echo "== fuzzing $t for ${seconds}s"
  dirs=()
  for s in ${seeds[$t]}; do dirs+=("$build/seeds/$s"); done
  if "$build/bin/${t}_fuzz" "$build/corpus/$t" "${dirs[@]}" \
      -max_total_time="$seconds" -max_len="${max_len[$t]}" -rss_limit_mb=2048 -malloc_limit_mb=4096 -timeout=10 \
      -artifact_prefix="$build/findings/$t-" -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" | tail -2
  else
    status=1
    echo "$t: FAILED; the input is in $build/findings/, the report in $log"
    grep -E 'ERROR|SUMMARY|runtime error|verify_fuzz:|Test unit written' "$log" | head -20
  fi
done
exit $status
