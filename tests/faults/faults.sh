#!/usr/bin/env bash
# Failures the eight programs and `instgen` can meet, each really caused: what a run says, how
# it ends, and what it leaves. The rows are grouped by theme in the files beside this one, run
# in this order unless some are named.
# Usage: faults.sh BIN_DIR SHIM_SO CANONICAL_SHA256 LOAD_PROBE [THEME...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?BIN_DIR}" && pwd) || exit 1
shim=$(realpath "${2:?SHIM_SO}")
sums=$(realpath "${3:?CANONICAL_SHA256}")
probe=$(realpath "${4:?LOAD_PROBE}")
shift 4
themes=("$@")
[ ${#themes[@]} -gt 0 ] || themes=(write_failures interruptions shared_folders odd_files limits)
work=$(mktemp -d)
trap 'declare -F restore_protected >/dev/null && restore_protected; rm -rf "$work"' EXIT

. "$here/common.sh"
for theme in "${themes[@]}"; do
  cd "$work" || exit 1
  [ -f "$here/$theme.sh" ] || { bad "no theme $theme"; continue; }
  # shellcheck source=/dev/null
  . "$here/$theme.sh"
done

echo "faults: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
