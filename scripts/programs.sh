#!/usr/bin/env bash
# Prints the generator programs, one a line: gen_TAG_N for each type and canonical size, read
# from the records of the canonical files (lib/canonical.sha256), which the build checks
# against the table of types. Scripts take their lists from here rather than typing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sed -E -n 's/^[0-9a-f]{64}  ([A-Z]+)_([0-9]+)_[0-9]+[.]txt$/gen_\1_\2/p' "$root/lib/canonical.sha256" | uniq
