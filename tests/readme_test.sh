#!/usr/bin/env bash
# Runs the README's worked example as written and compares what it prints with what the README
# shows; then compiles the README's library program with every warning an error.
# The example starts at the top of a clone and takes the programs from build/bin; here that
# folder is the build under test. Lines "$ COMMAND" are run, in order, in one shell; every
# other line of the block is output the command before it must print.
# Usage: readme_test.sh README.md BIN_DIR CXX [COMPILER AND LINKER ARGUMENTS...]
set -u
readme=${1:?usage: readme_test.sh README.md BIN_DIR CXX ARGS...}
bin=${2:?usage: readme_test.sh README.md BIN_DIR CXX ARGS...}
cxx=${3:?usage: readme_test.sh README.md BIN_DIR CXX ARGS...}
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program=$(awk '/^## The library/ {on = 1; next} on && /^```cpp/ {inside = 1; next} inside && /^```/ {exit} inside' "$readme")
[ -n "$program" ] || { echo "no library program in $readme"; exit 1; }
echo "$program" >"$work/snippet.cpp"
# shellcheck disable=SC2086
if ! $cxx -std=c++20 -Wall -Wextra -Wpedantic -Werror "$work/snippet.cpp" -o "$work/snippet" "$@"; then
  echo "README library program does not compile cleanly"
  exit 1
fi
block=$(awk '/^### A worked example/ {on = 1; next} on && /^```/ {if (inside) exit; inside = 1; next} inside' "$readme")
[ -n "$block" ] || { echo "no worked example in $readme"; exit 1; }

# The session as a script that prints each command before running it.
awk '/^\$ / {
  line = $0; gsub(/\047/, "\047\\\047\047", line)
  print "printf \"%s\\n\" \047" line "\047"
  print substr($0, 3) " 2>&1"
}' <<<"$block" >"$work/session.sh"

mkdir -p "$work/clone/build" "$work/tmp"
ln -s "$(cd "$bin" && pwd)" "$work/clone/build/bin"
got=$(cd "$work/clone" && TMPDIR=$work/tmp LC_ALL=C bash "$work/session.sh")
if [ "$got" = "$block" ]; then
  echo "README worked example: $(grep -c '^\$ ' <<<"$block") commands, output as shown; library program compiles"
  exit 0
fi
echo "README worked example differs from what it prints (- README, + run):"
diff <(echo "$block") <(echo "$got")
exit 1
