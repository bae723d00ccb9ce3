"""numpy.loadtxt over an instance file: the weights, then the pairs as a table of three columns.

Usage: python3 numpy_loader.py FILE   (Debian's python3 with python3-numpy)
"""
import sys

import numpy as np

path = sys.argv[1]
with open(path) as f:
    n = int(f.readline())
w = np.loadtxt(path, skiprows=1, max_rows=n)
d = np.loadtxt(path, skiprows=1 + n)
print(n, "%.2f" % (w[:, 1].sum() + d[:, 2].sum()))
