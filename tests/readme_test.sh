#!/usr/bin/env bash
# Keeps the examples of README.md and docs/*.md true: every ```console block is run as written
# and what it prints compared with what the page shows; every ```cpp block is compiled as a
# whole program with every warning an error; with --python, every ```python block is run, in
# a scratch folder of its own: as a doctest when it shows a session (">>> " lines), else as a
# script that must succeed. Blocks fenced otherwise (```sh, plain ```) are shown, not run.
# A session starts at the top of a clone and takes the programs from build/bin; here that
# folder is the build under test, and each session has a clone of its own. Lines "$ COMMAND"
# are run, in order, in one shell; every other line of the block is output the command before
# it must print.
# Usage: readme_test.sh SOURCE_DIR BIN_DIR CXX [COMPILER AND LINKER ARGUMENTS...]
#        readme_test.sh --python PYTHON SOURCE_DIR   (the module importable by PYTHON)
set -u
usage='usage: readme_test.sh SOURCE_DIR BIN_DIR CXX ARGS... | --python PYTHON SOURCE_DIR'
python=
if [ "${1:-}" = --python ]; then
  python=${2:?$usage}
  source_dir=${3:?$usage}
else
  source_dir=${1:?$usage}
  bin=${2:?$usage}
  cxx=${3:?$usage}
  shift 3
  bin=$(cd "$bin" && pwd)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each block into a file of its own, blocks/PAGE/LINE.LANGUAGE after its opening fence. A fence
# may be indented (inside a list item); its lines lose that indentation.
shopt -s nullglob
for page in "$source_dir/README.md" "$source_dir"/docs/*.md; do
  name=${page#"$source_dir"/}
  mkdir -p "$work/blocks/$name"
  awk -v dir="$work/blocks/$name" '
    match($0, /^ *```/) {
      if (fence) { fence = 0; if (out) close(out); out = ""; next }
      fence = 1; indent = RLENGTH - 3; lang = substr($0, RLENGTH + 1)
      out = (lang == "cpp" || lang == "console" || lang == "python") ? dir "/" FNR "." lang : ""
      if (out) printf "" >out
      next
    }
    fence && out {
      line = substr($0, 1, indent) ~ /^ *$/ ? substr($0, indent + 1) : $0
      print line >out
    }
  ' "$page"
done

# PAGE:LINE of a block's file.
where() {
  local block=${1#"$work"/blocks/}
  block=${block%.*}
  echo "${block%/*}:${block##*/}"
}
blocks() {
  find "$work/blocks" -name "*.$1" | sort -V
}

failed=0

if [ -n "$python" ]; then
  scripts=0
  while read -r block; do
    scripts=$((scripts + 1))
    here="$work/python$scripts"
    mkdir -p "$here/tmp"
    if grep -q '^>>> ' "$block"; then
      run=(-c 'import doctest, sys
failures, tries = doctest.testfile(sys.argv[1], module_relative=False, name=sys.argv[2],
                                   optionflags=doctest.REPORT_ONLY_FIRST_FAILURE)
sys.exit(1 if failures else 0)' "$block" "$(where "$block")")
    else
      run=("$block")
    fi
    if ! (cd "$here" && TMPDIR=$here/tmp PYTHONDONTWRITEBYTECODE=1 "$python" "${run[@]}" </dev/null); then
      echo "$(where "$block"): the Python block fails"
      failed=1
    fi
    rm -rf "$here"
  done < <(blocks python)
  [ "$scripts" -gt 0 ] || { echo "no \`\`\`python block in README.md or docs/"; failed=1; }
  [ "$failed" -eq 0 ] || exit 1
  echo "docs examples: $scripts Python blocks run as shown"
  exit 0
fi

programs=0
while read -r snippet; do
  programs=$((programs + 1))
  cp "$snippet" "$work/snippet.cpp"
  # shellcheck disable=SC2086
  if ! $cxx -std=c++20 -Wall -Wextra -Wpedantic -Werror "$work/snippet.cpp" -o "$work/snippet" "$@" </dev/null; then
    echo "$(where "$snippet"): the program does not compile cleanly"
    failed=1
  fi
done < <(blocks cpp)

sessions=0
commands=0
while read -r session; do
  sessions=$((sessions + 1))
  block=$(cat "$session")
  commands=$((commands + $(grep -c '^\$ ' <<<"$block")))
  # The session as a script that prints each command before running it.
  awk '/^\$ / {
    line = $0; gsub(/\047/, "\047\\\047\047", line)
    print "printf \"%s\\n\" \047" line "\047"
    print substr($0, 3) " 2>&1"
  }' <<<"$block" >"$work/session.sh"
  here="$work/session$sessions"
  mkdir -p "$here/clone/build" "$here/tmp"
  ln -s "$bin" "$here/clone/build/bin"
  got=$(cd "$here/clone" && TMPDIR=$here/tmp LC_ALL=C bash "$work/session.sh" </dev/null)
  if [ "$got" != "$block" ]; then
    echo "$(where "$session"): the session differs from what it prints (- page, + run):"
    diff <(echo "$block") <(echo "$got")
    failed=1
  fi
  rm -rf "$here"
done < <(blocks console)

# A page without any example to run would make this test pass on nothing.
[ "$programs" -gt 0 ] || { echo "no \`\`\`cpp program in README.md or docs/"; failed=1; }
[ "$sessions" -gt 0 ] || { echo "no \`\`\`console session in README.md or docs/"; failed=1; }
[ "$failed" -eq 0 ] || exit 1
echo "docs examples: $sessions sessions ($commands commands) print as shown; $programs programs compile"
