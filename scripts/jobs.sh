#!/usr/bin/env bash
# Prints how many compilers or tests to run at once: one per core, but no more than one per
# GiB of memory (a compiler of this project takes up to about 0.5 GB, a test writing files
# more), and at least one.
set -euo pipefail
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
mem_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo 2>/dev/null || true)
jobs=$cores
if [ -n "$mem_kib" ]; then
  by_memory=$((mem_kib / 1048576))
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
[ "$jobs" -lt 1 ] && jobs=1
echo "$jobs"
