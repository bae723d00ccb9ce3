#!/usr/bin/env python3
"""Makes docs/instances.md's figures: the table of the canonical files, as `instgen stats
--format markdown` prints it, between the page's markers; and per type a picture of the
distributions of the pair values and the weights of one instance (SVG, from the Python
module's arrays, drawn with matplotlib), with its heading and link between the pictures'
markers, so that a new type needs no edit of the page.

Usage: PYTHONPATH=build/python python3 scripts/instances_page.py --instgen build/bin/instgen
                                                                  [--page docs/instances.md]
The build's `docs` target runs it. Its SVGs are the same bytes on every run with the same
matplotlib: no date, and the ids matplotlib draws at random made from a fixed salt.
"""

import argparse
import os
import subprocess

import numpy as np

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402 (the backend first)

import instgen  # noqa: E402

BEGIN = "<!-- the table: instgen stats --format markdown -->"
END = "<!-- end of the table -->"
PICTURES_BEGIN = "<!-- the pictures: one a type -->"
PICTURES_END = "<!-- end of the pictures -->"
# The instance each picture shows: every instance of a type is drawn by the same rules.
N, INSTANCE = 5000, 1
# Values with at most this many distinct numbers are drawn as bars, one per number.
BARS = 60


def replace_block(page: str, begin: str, end: str, block: str) -> None:
    with open(page, encoding="utf-8") as f:
        text = f.read()
    head, sep, rest = text.partition(begin + "\n")
    _, sep2, tail = rest.partition(end)
    if not sep or not sep2:
        raise SystemExit(f"{page}: no lines {begin!r} and {end!r} around a block it makes")
    with open(page, "w", encoding="utf-8") as f:
        f.write(head + begin + "\n" + block + end + tail)


def picture_block(types: list[str]) -> str:
    return "".join(
        f"### Type {t}\n\n![Type {t}: pair values and weights of {t}_{N}_{INSTANCE}](instances/{t}.svg)\n\n"
        for t in types
    )


def draw(ax, values: np.ndarray, what: str) -> None:
    hundredths = np.rint(values * 100).astype(np.int64)
    numbers, counts = np.unique(hundredths, return_counts=True)
    if len(numbers) <= BARS:
        gap = np.diff(numbers).min() / 100 if len(numbers) > 1 else 0.05
        ax.bar(numbers / 100, counts, width=0.8 * gap, color="#4c72b0")
    else:
        # Bins of whole hundredths, so that every value falls inside one and none on an edge.
        lo, hi = numbers.min(), numbers.max()
        step = max(1, int(np.ceil((hi - lo + 1) / 100)))
        edges = (np.arange(lo, hi + step + 1, step) - 0.5) / 100
        ax.hist(values, bins=edges, color="#4c72b0")
    ax.set_title(what, fontsize=10)
    ax.set_xlabel("value")
    ax.set_ylabel("count")
    ax.ticklabel_format(axis="y", style="sci", scilimits=(0, 4))


def picture(t: str, path: str) -> None:
    inst = instgen.generate(t, N, INSTANCE)
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3))
    draw(left, inst.pairs, f"{t}_{N}_{INSTANCE}: the {len(inst.pairs):,} pair values")
    draw(right, inst.weights, f"{t}_{N}_{INSTANCE}: the {len(inst.weights):,} weights")
    fig.tight_layout()
    fig.savefig(path, format="svg", metadata={"Date": None})
    plt.close(fig)


def main() -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--instgen", required=True, help="the instgen command, for the table")
    ap.add_argument("--page", default=os.path.join(here, "..", "docs", "instances.md"))
    a = ap.parse_args()

    table = subprocess.run([a.instgen, "stats", "--format", "markdown"], check=True, capture_output=True,
                           text=True).stdout
    replace_block(a.page, BEGIN, END, table)
    # The types in the order of the canonical files.
    types = list(dict.fromkeys(f.type for f in instgen.files()))
    replace_block(a.page, PICTURES_BEGIN, PICTURES_END, picture_block(types))

    plt.rcParams["svg.hashsalt"] = "instgen"
    plt.rcParams["svg.fonttype"] = "path"
    folder = os.path.join(os.path.dirname(a.page), "instances")
    os.makedirs(folder, exist_ok=True)
    for t in types:
        picture(t, os.path.join(folder, f"{t}.svg"))


if __name__ == "__main__":
    main()
