"""Prose that lists codecs lists them all: a sentence of the pages, the man pages or this
module's docstrings that names two or more compressed formats (by the name the command takes,
the suffix or the format's own name) names every one the library has, so that a new codec
cannot leave a list behind."""

import bisect
import glob
import os
import re

import pytest

import instgen

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
# Each codec's row, as its file in lib/codecs/ defines it: id, format name, suffix.
ROW = re.compile(r'Row \w+\{\s*\{Compression::(\w+),\s*"(\w+)",\s*"([^"]*)"')
SEP = r"(?:\s*[|/,]\s*|\s*,?\s+(?:or|and)\s+)"


def codec_rows():
    rows = []
    for path in sorted(glob.glob(os.path.join(ROOT, "lib", "codecs", "*.cpp"))):
        with open(path, encoding="utf-8") as f:
            rows += ROW.findall(f.read())
    return rows


def pages():
    found = []
    # The benchmarks page is left out: its blocks are records of a measured run.
    for pattern in ("README.md", "docs/*.md", "man/*.1", "man/*.1.in", "python/instgen/*.py"):
        found += glob.glob(os.path.join(ROOT, pattern))
    return sorted(p for p in found if os.path.basename(p) != "benchmarks.md")


def plain_text(text):
    # Roman text of a man page: no font changes, no macro names, "\-" as "-".
    text = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")
    return re.sub(r"^\.(?:B|I|BR|IR|RB|RI)\s+", "", text, flags=re.M).replace('"', " ")


def incomplete_lists(text, rows):
    """(line, named, all) for each list of two or more compressed codecs that is not all of them."""
    compressed = [(name, suffix) for _, name, suffix in rows if suffix]
    words = {}
    for name, suffix in compressed:
        for w in (name, suffix, suffix[1:]):
            words[w] = name
    token = r"[`'\"]?(?<![\w.])(?:%s)(?![\w])[`'\"]?" % "|".join(
        re.escape(w) for w in sorted(words, key=len, reverse=True))
    lines = [0] + [m.end() for m in re.finditer("\n", text)]
    flat = text.replace("\n", " ")
    found = []
    for m in re.finditer(rf"{token}(?:{SEP}{token})+", flat):
        named = {words[re.sub(r"[`'\"]", "", t)] for t in re.findall(token, m.group(0))}
        if len(named) >= 2 and len(named) < len(compressed):
            found.append((bisect.bisect_right(lines, m.start()), sorted(named), [n for n, _ in compressed]))
    return found


def test_the_rows_are_the_modules():
    rows = codec_rows()
    ids = [i for i, _, _ in rows]
    with open(os.path.join(ROOT, "include", "instgen", "codecs.def"), encoding="utf-8") as f:
        listed = re.findall(r"^INSTGEN_CODEC\((\w+)\)", f.read(), re.M)
    assert sorted(ids) == sorted(listed)
    by_id = {i: suffix for i, _, suffix in rows}
    assert [(i, by_id[i]) for i in listed] == [(n, s) for n, s, _ in instgen._COMPRESSIONS]


@pytest.mark.skipif(not os.path.exists(os.path.join(ROOT, "README.md")), reason="no pages beside the tests")
def test_prose_lists_every_codec_or_none():
    rows = codec_rows()
    bad = []
    for path in pages():
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if path.endswith(".1") or path.endswith(".1.in"):
            text = plain_text(text)
        for line, named, every in incomplete_lists(text, rows):
            bad.append(f"{os.path.relpath(path, ROOT)}:{line}: lists the codecs {', '.join(named)}; "
                       f"the library has {', '.join(every)}")
    assert not bad, "\n".join(bad)


def test_the_scanner_reads_lists_in_every_form():
    rows = [("none", "none", ""), ("zst", "zstd", ".zst"), ("gz", "gzip", ".gz"), ("lz4", "lz4", ".lz4")]
    text = "\n".join([
        "--compress none|zst|gz",              # 1: two of three
        "plain, .zst or .gz; CR LF",           # 2
        "with zstd or\ngzip, adding",          # 3, across a line break
        "'zst', 'gz' or 'none'",               # 5
        "zst|gz|lz4 and .zst, .gz, .lz4",      # 6: all of them
        "zstd and zlib, zstd alone, gz",       # 7: one codec, a library, one more apart
    ])
    assert [(line, named) for line, named, _ in incomplete_lists(text, rows)] == [
        (1, ["gzip", "zstd"]), (2, ["gzip", "zstd"]), (3, ["gzip", "zstd"]), (5, ["gzip", "zstd"])]
