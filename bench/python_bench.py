#!/usr/bin/env python3
"""The Python module's speed, side by side with what a user would do without it.

Usage: PYTHONPATH=build/python python3 bench/python_bench.py [--instgen build/bin/instgen]
                                                            [--dir DIR] [--repeat K]

Writes I_5000_1.txt (261 MB) with the instgen command into a new directory under DIR (default:
the system's temporary directory) and removes it afterwards. Times, best of K runs:
  instgen.load of the file, against numpy.loadtxt of the same file (its weight lines, then its
  pair lines: loadtxt takes one column count per call);
  instgen.generate("I", 5000, 1) on the allowed CPUs, against numpy.ones of as many doubles
  (fresh memory written once: what any array of that size costs), and on one core (the
  process pinned to its first allowed CPU);
  Instance.matrix() for N = 5000, against numpy.ones((5000, 5000)).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

import instgen

TARGETS = {"load": 10.0, "generate": 0.3, "matrix": 0.3, "generate / ones": 2.0, "matrix / ones": 1.5}


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--instgen", default=os.path.join("build", "bin", "instgen"))
    ap.add_argument("--dir", default=None)
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()

    work = tempfile.mkdtemp(prefix="instgen-pybench-", dir=a.dir)
    try:
        subprocess.run([a.instgen, "generate", "--type", "I", "--n", "5000", "--instances", "1",
                        "--no-progress", "--out", work], check=True)
        path = os.path.join(work, "I_5000_1.txt")
        n = 5000

        def loadtxt():
            w = np.loadtxt(path, skiprows=1, max_rows=n)[:, 1]
            d = np.loadtxt(path, skiprows=1 + n)[:, 2]
            return w, d

        inst = instgen.load(path)
        w, d = loadtxt()  # also a check that both read the same numbers
        assert np.array_equal(w, inst.weights) and np.array_equal(d, inst.pairs)
        t_load = best(lambda: instgen.load(path), a.repeat)
        t_loadtxt = best(loadtxt, 1)  # seconds per run; once is enough

        pairs = n * (n - 1) // 2
        allowed = os.sched_getaffinity(0)
        # Interleaved, so that the machine's other work weighs on both sides alike.
        t_ones_pairs = t_generate_all = t_ones_matrix = t_matrix = float("inf")
        for _ in range(a.repeat):
            t_ones_pairs = min(t_ones_pairs, best(lambda: np.ones(pairs), 1))
            t_generate_all = min(t_generate_all, best(lambda: instgen.generate("I", 5000, 1), 1))
            t_ones_matrix = min(t_ones_matrix, best(lambda: np.ones((n, n)), 1))
            t_matrix = min(t_matrix, best(inst.matrix, 1))
        os.sched_setaffinity(0, {min(allowed)})
        try:
            t_generate = best(lambda: instgen.generate("I", 5000, 1), a.repeat)
        finally:
            os.sched_setaffinity(0, allowed)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"instgen {instgen.__version__}, numpy {np.__version__}, Python {sys.version.split()[0]}; "
          f"{len(allowed)} CPUs allowed; best of {a.repeat} (loadtxt: 1 run)")
    print(f"{'':42}{'seconds':>10}")
    print(f"{'numpy.loadtxt(I_5000_1.txt), both parts':42}{t_loadtxt:10.3f}")
    print(f"{'instgen.load(I_5000_1.txt)':42}{t_load:10.3f}   "
          f"loadtxt / load = {t_loadtxt / t_load:.1f}  (target >= {TARGETS['load']:.0f})")
    label = f"numpy.ones({pairs})"
    print(f"{label:42}{t_ones_pairs:10.3f}")
    label = f'instgen.generate("I", 5000, 1), {len(allowed)} CPUs'
    print(f"{label:42}{t_generate_all:10.3f}   generate / ones = {t_generate_all / t_ones_pairs:.2f}  "
          f"(target <= {TARGETS['generate / ones']})")
    label = 'instgen.generate("I", 5000, 1), one core'
    print(f"{label:42}{t_generate:10.3f}   "
          f"(target < {TARGETS['generate']})")
    print(f"{'numpy.ones((5000, 5000))':42}{t_ones_matrix:10.3f}")
    print(f"{'Instance.matrix(), N = 5000':42}{t_matrix:10.3f}   matrix / ones = {t_matrix / t_ones_matrix:.2f}  "
          f"(target <= {TARGETS['matrix / ones']}; < {TARGETS['matrix']} s)")


if __name__ == "__main__":
    main()
