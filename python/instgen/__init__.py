"""Benchmark instances of the instgen generators as numpy arrays.

An instance has N items, each with a positive weight, and a signed value for every unordered
pair of items. There are four types ('I', 'II', 'III', 'IV'); the canonical files are
instances 1 to 10 of each type for N = 3000 and N = 5000, seeded with N.

    >>> import instgen
    >>> inst = instgen.generate("I", 3000, 1)        # as in I_3000_1.txt, without the file
    >>> inst.weights.shape, inst.pairs.shape
    ((3000,), (4498500,))
    >>> inst.pairs[:3]                               # pairs (0,1), (0,2), (0,3)
    array([ 3.08, -1.49, -9.42])
    >>> instgen.load("I_3000_1.txt.zst")             # plain, .zst or .gz; CR LF or LF
    >>> instgen.verify("I_3000_1.txt").message       # 'OK', or where the file differs
    >>> instgen.files()                              # the canonical 80, with sizes

Functions: generate, load, verify, files. Classes: Instance, VerifyResult, LoadError.

generate() gives by default (values='file') the numbers the files hold, two decimals as
load() reads them, so that generate() equals load() of the same instance; values='exact'
gives the unrounded doubles the rules compute, which the generator formats.

weights and pairs are read-only arrays over the instance's own memory (no copy); they keep the
instance alive. pairs is the upper triangle row by row, the order of the file's pair lines
(the condensed form scipy.spatial.distance.squareform takes); matrix() gives the full
symmetric (N, N) array. generate(), load(), verify() and matrix() release the GIL.
"""

from collections import namedtuple as _namedtuple

from ._core import (
    Instance,
    LoadError,
    VerifyResult,
    __version__,
    generate,
    load,
    max_n,
    min_n,
    verify,
)
from ._core import _canonical_files

FileInfo = _namedtuple("FileInfo", "name type n instance lines bytes")
FileInfo.__doc__ = """One canonical instance file: its name, type tag, N, instance number, number
of lines and exact size in bytes (CR LF line ends, uncompressed)."""


def files():
    """The 80 canonical instance files, as `instgen list` gives them: a list of FileInfo
    (name, type, n, instance, lines, bytes), by type, then N, then instance."""
    return [FileInfo(*row) for row in _canonical_files()]


for _cls in (Instance, LoadError, VerifyResult):
    _cls.__module__ = __name__
del _cls

__all__ = [
    "FileInfo",
    "Instance",
    "LoadError",
    "VerifyResult",
    "files",
    "generate",
    "load",
    "max_n",
    "min_n",
    "verify",
]
