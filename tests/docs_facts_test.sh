#!/usr/bin/env bash
# Keeps what prose states about the tables in step with them: the types
# (include/instgen/types.def), the canonical sizes and instances (include/instgen/type.hpp, as
# CMake reads them), the rule codes of each type (types/<tag>.hpp) and the canonical files'
# sizes (lib/canonical.sizes). Read in words or digits, across line breaks, in the pages, the
# man pages, the package descriptions and the Python module's docstrings:
#   - "<count> [canonical, instance, I_5000, ...] types | sizes | programs | files | instances |
#     rule inputs": the types, the sizes, the programs (one per type and size), the files or
#     instances of a program or of the whole set, the pair and weight codes of all types
#     (a round number is read as rounded);
#   - "the canonical <count>", "all <count>." and "the <count>,": a count of one of those;
#   - "<count> type <tag> pair|weight values": that type's codes;
#   - "about <x> GB" in a sentence that counts all the files: what they hold;
#   - "instances 1 to <k>", "Default: 1-<k>": the last instance;
#   - a list of three or more tags starting with the first type, and a list of canonical
#     sizes: all of them, in order;
#   - a range "A … B" of program, file or header names that starts at the first type, size or
#     instance: it ends at the last one, or stays where it started;
#   - README.md names every program.
# A ```console block is left out: readme_example runs it and compares what it prints; so is
# every block of docs/benchmarks.md, the output of a measured run, true of that run.
# DOCS_FACTS_VERBOSE=1 prints every statement read.
# Usage: docs_facts_test.sh SOURCE_DIR TYPES SIZES INSTANCES
#   (TYPES and SIZES as comma-separated lists, in the tables' order)
set -u
usage='usage: docs_facts_test.sh SOURCE_DIR TYPES SIZES INSTANCES'
source_dir=${1:?$usage}
types=${2:?$usage}
sizes=${3:?$usage}
instances=${4:?$usage}
cd "$source_dir" || exit 2
shopt -s nullglob
IFS=, read -r -a type_list <<<"$types"
IFS=, read -r -a size_list <<<"$sizes"
programs=$((${#type_list[@]} * ${#size_list[@]}))
files=$((programs * instances))
bad=0

# Each type's pair and weight codes, "TAG pair|weight COUNT" a line; a header without both
# leaves the rule inputs unchecked and fails the test.
codes=""
rule_inputs=0
for tag in "${type_list[@]}"; do
  c=$(grep -ohE '\b(pair|weight)_codes = [0-9]+' "types/$tag.hpp" 2>/dev/null | sed 's/_codes = / /' | sort -u)
  if [ "$(grep -c . <<<"$c")" -ne 2 ] || [ "$(cut -d' ' -f1 <<<"$c" | sort -u | wc -l)" -ne 2 ]; then
    echo "types/$tag.hpp: no 'pair_codes = N' and 'weight_codes = N' to count its rule inputs by"
    bad=1
    rule_inputs=-1
    continue
  fi
  while read -r kind n; do
    codes+="$tag $kind $n"$'\n'
    [ "$rule_inputs" -ge 0 ] && rule_inputs=$((rule_inputs + n))
  done <<<"$c"
done
total_bytes=$(awk '/^[^#]/ {s += $1} END {printf "%.0f", s}' lib/canonical.sizes)

for type in "${type_list[@]}"; do
  for n in "${size_list[@]}"; do
    grep -qw "gen_${type}_$n" README.md || { echo "README.md: does not name the program gen_${type}_$n"; bad=1; }
  done
done

pages=(README.md docs/*.md man/*.1 man/*.1.in CITATION.cff cmake/package.cmake lib/instgen.pc.in
  packaging/changelog.in python/instgen/*.py)
# The scanner: reads FILES against the facts in the variables above, prints "FILE:LINE: ..."
# for each statement that disagrees, then the count of statements read; exits 1 on any.
scan() {
  awk -v types="$types" -v sizes="$sizes" -v instances="$instances" -v programs="$programs" \
    -v files="$files" -v rule_inputs="$rule_inputs" -v total_bytes="$total_bytes" -v codes="$codes" \
    -v verbose="${DOCS_FACTS_VERBOSE:-}" "$scanner" "$@"
}
# shellcheck disable=SC2016  # an awk program, not a shell string
scanner='
function word_value(w,    parts) {
  if (w ~ /^[0-9]+$/) return w + 0
  if (w ~ /^[0-9][0-9]?[0-9]?(,[0-9][0-9][0-9])+$/) { gsub(/,/, "", w); return w + 0 }
  if (w in numbers) return numbers[w]
  if (split(w, parts, "-") == 2 && (parts[1] in tens) && (parts[2] in units)) return tens[parts[1]] + units[parts[2]]
  return -1
}
function phrase(i, j,    k, s) {
  s = orig[i]
  for (k = i + 1; k <= j; k++) s = s " " orig[k]
  return s
}
# A statement read at token i: counted, and shown with DOCS_FACTS_VERBOSE.
function read_at(i, text) {
  statements++
  if (verbose) printf "%s:%d: %s\n", fn[i], ln[i], text
}
function report(i, text, what) {
  printf "%s:%d: \"%s\" %s\n", fn[i], ln[i], text, what
  failures++
}
# v is x as stated: exactly, or rounded to the place of its last nonzero digit.
function approx(v, x,    p) {
  if (v == x) return 1
  p = 1
  while (v % (p * 10) == 0 && p < v) p *= 10
  return p > 1 && int(x / p + 0.5) * p == v
}
function check_count(i, j, v, noun,    text) {
  text = phrase(i, j)
  read_at(i, text)
  if (noun == "types" && v != type_count)
    report(i, text, "states " v " types; the table has " type_count)
  else if (noun == "sizes" && v != size_count)
    report(i, text, "states " v " sizes; there are " size_count " canonical sizes")
  else if (noun == "programs" && v != programs)
    report(i, text, "states " v " programs; the tables give " programs " (" type_count " types, " size_count " sizes)")
  else if ((noun == "files" || noun == "instances" || noun == "canonical") && v != instances && v != files)
    report(i, text, "states " v "; the tables give " instances " a program, " files " in all")
  else if (noun == "rule inputs" && rule_inputs >= 0 && !approx(v, rule_inputs))
    report(i, text, "states " v " rule inputs; the types have " rule_inputs " pair and weight codes")
  else if (noun == "any" && v != type_count && v != size_count && v != programs && v != instances && v != files)
    report(i, text, "states " v "; the tables give " type_count " types, " size_count " sizes, " programs " programs, " instances " instances a program, " files " files")
}
# A program, file or header name: sets nm_tag, nm_n, nm_k (empty where absent) and nm_form,
# the name with those parts taken out, so that two names of one form compare part by part.
function parse_name(t,    prefix, rest, parts, np, ext) {
  nm_tag = ""; nm_n = ""; nm_k = ""; nm_form = ""
  if (!match(t, /[IVXLCDM]+(_[0-9]+)?(_[0-9]+)?[.a-z]*$/)) return 0
  prefix = substr(t, 1, RSTART - 1)
  if (prefix != "" && prefix !~ /[\/_]$/) return 0
  rest = substr(t, RSTART)
  ext = rest
  sub(/^[^.]*/, "", ext)
  sub(/[.].*$/, "", rest)
  np = split(rest, parts, "_")
  if (!(parts[1] in is_type)) return 0
  nm_tag = parts[1]
  if (np >= 2) nm_n = parts[2]
  if (np >= 3) nm_k = parts[3]
  nm_form = prefix "@" np ext
  return 1
}
# Is token k one that may stand between sizes in a list ("3000 and N = 5000")?
function size_glue(k) { return tok[k] == "and" || tok[k] == "or" || tok[k] == "n" || tok[k] == "=" }
function analyse(    i, j, k, v, w, noun, run, r, ok, files_seen, x, places, scale, want, a_tag, a_n, a_k, a_form, listed) {
  files_seen = 0
  for (i = 1; i <= nt; i++) {
    w = tok[i]
    if (brk[i - 1] != "" && brk[i - 1] != ",") files_seen = 0
    # A count, then up to three words that qualify its noun.
    v = (w == "both") ? 2 : word_value(w)
    j = i
    if (w == "a" && tok[i + 1] == "hundred") v = 1
    else if (w == "a") v = -1
    if (v >= 0 && tok[i + 1] == "hundred" && brk[i] == "") { v = v * 100; j = i + 1 }
    if (v >= 0) {
      noun = ""
      k = j
      if (brk[j] == "") {
        for (k = j + 1; k <= nt && k <= j + 3 && brk[k] == "" && ((tok[k] in qualifier) || tok[k] ~ /^[ivxlcdm]+_[0-9]+$/); k++) ;
        noun = tok[k]
        if (noun == "inputs" && tok[k - 1] == "rule") noun = "rule inputs"
        if (w == "both" && noun != "sizes" && noun != "types") noun = ""
      }
      if (noun in counted) {
        check_count(i, k, v, noun)
        if (noun == "files" && v == files) files_seen = 1
      } else if (w != "both" && tok[i - 1] == "canonical" && v > 1) check_count(i - 1, j, v, "canonical")
      else if (w != "both" && (tok[i - 1] == "all" || tok[i - 1] == "the") && v > 2 && brk[j] != "") check_count(i - 1, j, v, "any")
      else if (noun == "type" && (orig[k + 1] in is_type) && (tok[k + 2] == "pair" || tok[k + 2] == "weight") && tok[k + 3] == "values") {
        want = code_count[orig[k + 1] " " tok[k + 2]]
        read_at(i, phrase(i, k + 3))
        if (want != "" && v != want) report(i, phrase(i, k + 3), "states " v "; type " orig[k + 1] " has " want " " tok[k + 2] " codes")
      }
    }
    # "about X GB" in a sentence that counts all the files.
    if (w == "about" && files_seen && tok[i + 2] == "gb" && orig[i + 1] ~ /^[0-9]+([.][0-9]+)?$/) {
      x = orig[i + 1]
      places = index(x, ".") ? length(x) - index(x, ".") : 0
      for (scale = 1; places > 0; places--) scale *= 10
      want = int(total_bytes / 1e9 * scale + 0.5) / scale
      read_at(i, phrase(i, i + 2))
      if (x + 0 != want) report(i, phrase(i, i + 2), "states " x " GB; the canonical files hold " sprintf("%.1f", total_bytes / 1e9) " GB")
    }
    # The last instance: "Default: 1-K", "instances 1 to K".
    if (w == "default" && tok[i + 1] ~ /^1-[0-9]+$/) {
      read_at(i, phrase(i, i + 1))
      if (substr(tok[i + 1], 3) + 0 != instances) report(i, phrase(i, i + 1), "ends at " substr(tok[i + 1], 3) "; there are " instances " canonical instances")
    }
    if ((w == "instances" || w == "instance") && orig[i + 1] == "1" && tok[i + 2] == "to" && word_value(tok[i + 3]) >= 0) {
      read_at(i, phrase(i, i + 3))
      if (word_value(tok[i + 3]) != instances) report(i, phrase(i, i + 3), "ends at " tok[i + 3] "; there are " instances " canonical instances")
    }
    # A list of type tags ("I, II, III or IV"), which stops at any mark but a comma.
    if ((orig[i] in is_type) && !((orig[i - 1] in is_type) && brk[i - 1] == ",") && !(list_word(i - 1) && (orig[i - 2] in is_type))) {
      run = orig[i]; r = 1
      for (k = i; k < nt && (brk[k] == "" || brk[k] == ","); r++) {
        if ((orig[k + 1] in is_type) && brk[k] == ",") k++
        else if (list_word(k + 1) && (orig[k + 2] in is_type) && brk[k + 1] == "") k += 2
        else break
        run = run ", " orig[k]
      }
      if (r >= 3 && orig[i] == first_type) {
        read_at(i, run)
        if (run != all_types) report(i, run, "lists types; the table has " all_types)
      }
    }
    # A list of canonical sizes ("N = 3000 and N = 5000"); one named twice is a shape, N by N.
    if ((orig[i] in is_size) && !size_before(i)) {
      run = orig[i]; r = 1
      split("", listed); listed[orig[i]] = 1
      for (k = i; k < nt && (brk[k] == "" || brk[k] == ","); ) {
        for (j = k + 1; j <= nt && j <= k + 4 && size_glue(j) && brk[j - 1] ~ /^,?$/; j++) ;
        if (!(orig[j] in is_size) || (j == k + 1 && brk[k] != ",") || brk[j - 1] !~ /^,?$/) break
        k = j; run = run ", " orig[k]; r++
        if (orig[k] in listed) r = -nt
        listed[orig[k]] = 1
      }
      if (r >= 2) {
        read_at(i, run)
        if (run != all_sizes) report(i, run, "lists sizes; the canonical sizes are " all_sizes)
      }
    }
    # A range "A … B" of names of one form.
    if (tok[i + 1] == "…" && parse_name(orig[i])) {
      a_tag = nm_tag; a_n = nm_n; a_k = nm_k; a_form = nm_form
      if (parse_name(orig[i + 2]) && nm_form == a_form) {
        ok = 1
        if (a_tag == first_type && nm_tag != a_tag && nm_tag != last_type) ok = 0
        if (a_n == first_size && nm_n != a_n && nm_n != last_size) ok = 0
        if (a_k == "1" && nm_k != a_k && nm_k != instances) ok = 0
        read_at(i, phrase(i, i + 2))
        if (!ok) report(i, phrase(i, i + 2), "ends early; the last type, size and instance are " last_type ", " last_size ", " instances)
      }
    }
  }
}
function list_word(k) { return tok[k] == "and" || tok[k] == "or" }
function size_before(i,    k) {
  for (k = i - 1; k >= 1 && k >= i - 4 && size_glue(k); k--) ;
  return k < i - 1 && (orig[k] in is_size)
}
# The tokens of a paragraph, analysed when it ends.
function flush() {
  if (nt) analyse()
  split("", tok); split("", orig); split("", brk); split("", ln); split("", fn)
  nt = 0
}
# A token and the mark after it: "" none, "," a comma, or a mark that ends a clause.
function add(t, b) {
  if (t == "") {
    # A mark standing alone ("I" ", " "II" in roff) belongs to the token before it.
    if (nt && b != "" && (brk[nt] == "" || b != ",")) brk[nt] = b
    return
  }
  nt++
  orig[nt] = t; tok[nt] = tolower(t); brk[nt] = b; ln[nt] = FNR; fn[nt] = FILENAME
}
BEGIN {
  split("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen", u, " ")
  for (k = 1; k <= 19; k++) { numbers[u[k]] = k; if (k <= 9) units[u[k]] = k }
  split("twenty thirty forty fifty sixty seventy eighty ninety", u, " ")
  for (k = 1; k <= 8; k++) { numbers[u[k]] = (k + 1) * 10; tens[u[k]] = (k + 1) * 10 }
  split("canonical instance benchmark generator instgen console original rule more plain compressed", u, " ")
  for (k in u) qualifier[u[k]] = 1
  split("types sizes programs files instances", u, " ")
  for (k in u) counted[u[k]] = 1
  counted["rule inputs"] = 1
  type_count = split(types, u, ",")
  first_type = u[1]; last_type = u[type_count]; all_types = u[1]
  for (k = 1; k <= type_count; k++) { is_type[u[k]] = 1; if (k > 1) all_types = all_types ", " u[k] }
  size_count = split(sizes, u, ",")
  first_size = u[1]; last_size = u[size_count]; all_sizes = u[1]
  for (k = 1; k <= size_count; k++) { is_size[u[k]] = 1; if (k > 1) all_sizes = all_sizes ", " u[k] }
  n = split(codes, u, "\n")
  for (k = 1; k <= n; k++) if (split(u[k], f, " ") == 3) code_count[f[1] " " f[2]] = f[3]
}
FNR == 1 { flush(); fence = 0; skip = 0 }
/^ *```/ {
  flush()
  if (fence) { fence = 0; skip = 0 } else { fence = 1; skip = ($0 ~ /^ *```console/ || FILENAME == "docs/benchmarks.md") }
  next
}
skip { next }
/^[ \t]*$/ || /^\.(SH|SS|PP|TP|IP|EX|EE|nf|fi)/ { flush() }
{
  line = $0
  # roff: escaped hyphens, font changes and dashes; a macro at the start of the line.
  gsub(/\\-/, "-", line); gsub(/\\f[BIRP]/, "", line); gsub(/\\\(en|\\\(em/, " ", line)
  sub(/^\.[A-Za-z]+ /, "", line)
  gsub(/\.\.\./, " … ", line); gsub(/…/, " … ", line)
  # A code span is a name or a list (kept as words) or code (a mark that ends any phrase).
  out = ""
  while (match(line, /`[^`]*`/)) {
    span = substr(line, RSTART + 1, RLENGTH - 2)
    out = out substr(line, 1, RSTART - 1) (span ~ /^[A-Za-z0-9_.,\/-]+$/ ? span : " ~ ")
    line = substr(line, RSTART + RLENGTH)
  }
  line = out line
  gsub(/'"'"'s/, "", line)
  gsub(/["'"'"'`*|(){}<>#]|\[|\]/, " ", line)
  n = split(line, words, /[ \t]+/)
  for (w = 1; w <= n; w++) {
    t = words[w]
    b = ""
    while (t ~ /[.,;:!?]$/ && t !~ /^[.]+$/) {
      c = substr(t, length(t))
      if (b == "" || c != ",") b = c
      t = substr(t, 1, length(t) - 1)
    }
    # "186,000" is a number; "I,IV" and "3000,5000" are lists.
    if (t ~ /^[0-9][0-9]?[0-9]?(,[0-9][0-9][0-9])+$/ || index(t, ",") == 0) { add(t, b); continue }
    m = split(t, parts, ",")
    for (p = 1; p <= m; p++) add(parts[p], p < m ? "," : b)
  }
}
END {
  flush()
  print statements + 0
  exit failures > 0
}
'

# The scanner against a fixture whose wrong statements are marked "(wrong)": it must report
# each of them once and nothing else, with tables of its own (four types, two sizes, ten
# instances).
# shellcheck disable=SC2030,SC2031  # the subshell's tables are its own
self_check() (
  types=I,II,III,IV sizes=3000,5000 instances=10 programs=8 files=80 rule_inputs=186007
  total_bytes=13983555232 codes=$'I pair 60000\nI weight 30000'
  DOCS_FACTS_VERBOSE=
  fixture=$(mktemp)
  trap 'rm -f "$fixture"' EXIT
  cat >"$fixture" <<'FIXTURE'
Four instance types (I, II, III, IV), each at N = 3000 and N = 5000, ten instances each:
eight programs, eighty files, about 14 GB of text; every one of the 186,000 rule inputs and
all 60,000 type I pair values; the canonical 80, `gen_I_3000` … `gen_IV_5000`,
`I_3000_1.txt` … `I_3000_10.txt`, `-t I,II,III,IV -n 3000,5000`, instances 1 to 10, a
(5000, 5000) matrix, one file, two copies, 32-bit programs, both sizes. Default: 1-10.

Five instance types (wrong).

(wrong) The 90
files.

Nine generator programs (wrong), three sizes (wrong).

Eighty files, about 12 GB (wrong); 187,000 rule inputs (wrong).

Against the canonical 70, (wrong) or twenty-one files (wrong) or all 50,000 type I pair values (wrong).

Types I, II or III (wrong), `I,II,III` (wrong).
.RB ( I ", " II " or " III ) (wrong)

`gen_I_3000` … `gen_III_5000` (wrong), `I_3000_1.txt` … `I_3000_9.txt` (wrong),
instances 1 to 9 (wrong). Default: 1-9 (wrong).

```console
$ instgen list -t I -i 1-3
total: 3 files
```
FIXTURE
  want=$(grep -no '(wrong)' "$fixture" | cut -d: -f1 | sort -n)
  got=$(scan "$fixture" | sed -n "s|^$fixture:\([0-9]*\):.*|\1|p" | sort -n)
  [ "$got" = "$want" ] && return 0
  echo "docs facts self-check: the scanner reports lines $(paste -sd' ' <<<"$got"), not $(paste -sd' ' <<<"$want")"
  return 1
)
self_check || exit 1

counts=$(scan "${pages[@]}") || bad=1
statements=$(tail -n 1 <<<"$counts")
sed '$d' <<<"$counts"

# shellcheck disable=SC2031  # the self-check changed its own copies
echo "docs facts: $statements statements in ${#pages[@]} files read against ${#type_list[@]} types," \
  "${#size_list[@]} sizes, $instances instances, $programs programs, $files files, $rule_inputs rule inputs"
[ "$bad" -eq 0 ] && [ "$statements" -gt 0 ]
