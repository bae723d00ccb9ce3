#!/bin/bash
# abi_test.sh BASELINE LIBRARY: the library keeps the ABI of the baseline
# (abi/libinstgen.abi, made by scripts/abi_baseline.sh): abidiff finds no incompatible change,
# and no function or variable removed or changed (added ones are compatible). A build whose
# MAJOR.MINOR differs from the baseline's may change the ABI (0.x: the minor version moves on
# an incompatible change, as CHANGELOG.md says); the differences are then shown, not failed.
set -uo pipefail
baseline=$1 lib=$2
version_of() { grep -o 'libinstgen\.so\.[0-9]*\.[0-9]*' | head -1 | sed 's/libinstgen\.so\.//'; }
was=$(head -1 "$baseline" | version_of)
now=$(readelf -d "$lib" | version_of)
[[ -n $was && -n $now ]] || { echo "no version in the baseline ($was) or the library ($now)"; exit 1; }

# The baseline holds the public headers' types alone; the library's other types are not
# compared, as they are not reachable from it.
report=$(abidiff "$baseline" "$lib")
rc=$?
echo "$report"
if ((rc & 3)); then
  echo "abidiff could not compare (exit $rc)"
  exit 1
fi
if [[ $was != "$now" ]]; then
  echo "the baseline is of $was, this build of $now: its ABI may differ (scripts/abi_baseline.sh records it)"
  exit 0
fi
fail=0
if ((rc & 8)); then
  echo "an incompatible change of the ABI of $now: move the version (CHANGELOG.md) or undo it"
  fail=1
fi
# Removed or changed functions and variables (abidiff counts a changed one as compatible when
# only its sub-types changed, but a caller built against the baseline may break).
if grep -E '(Functions|Variables) changes summary' <<<"$report" |
  grep -qE '[1-9][0-9]* (Removed|Changed)'; then
  echo "functions or variables removed or changed in $now"
  fail=1
fi
exit $fail
