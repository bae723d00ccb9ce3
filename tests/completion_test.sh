#!/usr/bin/env bash
# The shell completion scripts the build writes: in bash, a subcommand, an option, the names of
# a value (one and in a list), files, and every option of every subcommand's help; zsh's and
# fish's scripts parse, and fish completes the same words (each where the shell is installed).
set -u
instgen=${1:?usage: completion_test.sh INSTGEN COMPLETION_DIR}
dir=${2:?usage: completion_test.sh INSTGEN COMPLETION_DIR}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$dir/instgen" || { echo "FAIL: $dir/instgen does not load in bash"; exit 1; }
complete -p instgen | grep -q -- '-F _instgen' || fail "bash: instgen is not completed by _instgen"
# The words bash offers for the command line "$@", the cursor at the end of the last word.
words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _instgen
  echo "${COMPREPLY[*]}"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/I_5_1.txt" "$scratch/I_5_2.txt.zst"

# Command line (the words, | between them), the words expected.
cases=(
  "instgen|gen" "generate"
  "instgen|" "generate verify list stats help"
  "instgen|--ver" "--version"
  "instgen|comp" ""
  "instgen|generate|--comp" "--compress"
  "instgen|generate|-t|" "I II III IV"
  "instgen|verify|--type|I,II" "I,II I,III"
  "instgen|generate|--eol|c" "crlf"
  "instgen|list|--format|" "text json"
  "instgen|stats|--format|m" "markdown"
  "instgen|generate|-n|" ""
  "instgen|help|s" "stats"
  "instgen|verify|$scratch/I_5" "$scratch/I_5_1.txt $scratch/I_5_2.txt.zst"
  "instgen|generate|-o|$scratch/I" ""
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  IFS='|' read -r -a line <<<"${cases[i]}"
  [[ ${cases[i]} == *'|' ]] && line+=("")
  got=$(words "${line[@]}")
  [ "$got" = "${cases[i + 1]}" ] || fail "bash: '${cases[i]}' gives '$got', not '${cases[i + 1]}'"
done

# Every option the help of each subcommand shows is offered after a '-'.
checked=0
for sub in $("$instgen" --help | awk '/^Subcommands:/ {on = 1; next} on && NF {print $1}'); do
  offered=" $(words instgen "$sub" -) "
  # The options column: "  -t,--type TYPES  instance types ..."
  for opt in $("$instgen" help "$sub" | awk '/^ +-/ {print $1}' | tr ',' '\n'); do
    checked=$((checked + 1))
    [[ $offered == *" $opt "* ]] || fail "bash: instgen $sub - does not offer $opt"
  done
done
[ "$checked" -gt 20 ] || fail "only $checked options checked"

if command -v zsh >/dev/null; then
  zsh -n "$dir/_instgen" || fail "zsh: _instgen does not parse"
  head -1 "$dir/_instgen" | grep -qx '#compdef instgen' || fail "zsh: _instgen has no #compdef line"
else
  echo "zsh is not installed: its script is not checked"
fi
if command -v fish >/dev/null; then
  fish -n "$dir/instgen.fish" || fail "fish: instgen.fish does not parse"
  for c in "instgen gen|generate" "instgen generate --comp|--compress" "instgen generate -t |I II III IV"; do
    got=$(fish --no-config -c "source $dir/instgen.fish; complete -C '${c%|*}'" | cut -f1 | sort | xargs)
    [ "$got" = "${c#*|}" ] || fail "fish: '${c%|*}' gives '$got', not '${c#*|}'"
  done
else
  echo "fish is not installed: its script is not checked"
fi
echo "completion: $((${#cases[@]} / 2)) bash cases, $checked options of the help checked, $failures failures"
[ "$failures" -eq 0 ]
