"""Benchmark instances of the instgen generators as numpy arrays.

An instance has N items, each with a positive weight, and a signed value for every unordered
pair of items. Each type ('I', 'II' and so on: upper-case Roman numerals) draws them by its own
rules; the canonical files are instances 1 to 10 of each type for N = 3000 and N = 5000,
seeded with N.

    >>> import instgen, os, tempfile
    >>> inst = instgen.generate("I", 3000, 1)        # as in I_3000_1.txt, without the file
    >>> inst
    <instgen.Instance type=I n=3000 instance=1 seed=3000>
    >>> inst.weights.shape, inst.pairs.shape
    ((3000,), (4498500,))
    >>> inst.pairs[:3]                               # pairs (0,1), (0,2), (0,3)
    array([ 3.08, -1.49, -9.42])
    >>> folder = tempfile.mkdtemp()
    >>> path = os.path.join(folder, "I_3000_1.txt.zst")
    >>> inst.save(path)                              # the bytes of the canonical file, compressed
    >>> instgen.load(path) == inst                   # plain or compressed; CR LF or LF
    True
    >>> instgen.verify(path).message                 # 'OK', or where the file differs
    'OK'
    >>> instgen.verify(folder, type="I", n=3000).summary   # a folder, against a selection
    '10 files: 1 OK, 9 missing'
    >>> instgen.files()[0].sha256[:16]               # the canonical set, with sizes and sums
    '473fe2811d1d578a'

Functions: generate, load, write, verify (verify_file, verify_folder), files, stats. Classes:
Instance, VerifyResult, FolderResult, FileInfo, Stats, LoadError. The command-line tool comes with the package: `instgen`
on the PATH of the environment, or `python -m instgen`.

generate() gives by default (values='file') the numbers the files hold, two decimals as
load() reads them, so that generate() equals load() of the same instance; values='exact'
gives the unrounded doubles the rules compute, which the generator formats. Either way
write() gives the file's bytes.

weights and pairs are read-only arrays over the instance's own memory (no copy); they keep the
instance alive. pairs is the upper triangle row by row, the order of the file's pair lines
(the condensed form scipy.spatial.distance.squareform takes); matrix() gives the full
symmetric (N, N) array, to_scipy_sparse() and to_networkx() the forms those libraries take.
generate(), load(), write(), verify(), matrix() and stats() release the GIL.
"""

from __future__ import annotations

import builtins
import importlib
import io
import os
from typing import IO, Any, NamedTuple, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._args import _COMPRESSIONS, _PLAIN, StrPath, _instance, _n, _path, _seed, _type
from ._core import Instance, LoadError, VerifyResult
from ._verify import FolderResult, verify, verify_file, verify_folder

__version__: str = _core.__version__

#: The smallest and largest N the generator makes.
min_n: int = _core.min_n
max_n: int = _core.max_n
#: The highest instance number, for the command as for this module.
max_instance: int = _core.max_instance


def generate(type: str, n: int, instance: int, *, seed: Optional[int] = None, values: str = "file") -> Instance:
    """Instance `instance` (from 1) of type `type` ('I' .. 'IV') with `n` items.

    The random stream is seeded with `seed` (default: n, as the programs and the canonical
    files do); the instances before this one are skipped by a jump in the stream, not drawn.
    The pairs are drawn in pieces, each from its own jump, on every CPU the process may run on
    (its affinity mask); the values do not depend on how many there are.

    values='file' (the default) gives the numbers the instance file holds, each value's
    two-decimal field as load() reads it, so that generate() equals load() of the file and
    results agree with those computed on the files. values='exact' gives the unrounded doubles
    the rules compute, within 0.005 of those (the same for type IV, and for type III except
    its weights).

    Raises ValueError for an unknown type or values, n outside min_n..max_n, an instance
    outside 1..max_instance, or a seed outside 0..2**32-1; MemoryError, saying how much was
    needed, when the instance does not fit in memory.
    """
    t, N, tt = _type(type), _n(n), _instance(instance)
    s = N if seed is None else _seed(seed)
    if values not in ("file", "exact"):
        raise ValueError(f"values must be 'file' or 'exact', not {values!r}")
    return _core.generate(t, N, tt, s, values)


class Stats(NamedTuple):
    """An instance's figures, as `instgen stats` gives them (Instance.stats(), stats()).

    Of the values as the instance files hold them, with two decimals: sums, least and
    greatest values are exact numbers of hundredths (given as the floats nearest them); the
    means and the standard deviations are computed once from the exact integer sums, so that
    the figures of an instance are the same to the bit from the generator and from its file.
    The standard deviations are the population's (divided by the count, as numpy.std), and
    negative, zero and positive count the pair values (-0.00 is a zero).
    """

    n: int
    weight_sum: float
    weight_min: float
    weight_max: float
    weight_mean: float
    weight_std: float
    pair_count: int
    pair_sum: float
    pair_min: float
    pair_max: float
    pair_mean: float
    pair_std: float
    negative: int
    zero: int
    positive: int


def _stats_of(t: tuple[Any, ...]) -> Stats:
    n, (_, wsum, wmin, wmax, wmean, wstd, _, _, _), (count, psum, pmin, pmax, pmean, pstd, neg, zero, pos) = t
    return Stats(n, wsum / 100, wmin / 100, wmax / 100, wmean, wstd, count, psum / 100, pmin / 100, pmax / 100,
                 pmean, pstd, neg, zero, pos)


def stats(type: str, n: int, instance: int, *, seed: Optional[int] = None) -> Stats:
    """The figures of generate(type, n, instance, seed=seed), drawn without holding it (in a
    fraction of the time and memory): equal to generate(...).stats(). Raises as generate()."""
    t, N, tt = _type(type), _n(n), _instance(instance)
    return _stats_of(_core.stats(t, N, tt, N if seed is None else _seed(seed)))


def load(source: Union[StrPath, IO[bytes], bytes, bytearray, memoryview]) -> Instance:
    """Reads an instance: plain or compressed (told by its first bytes), CR LF or LF lines.

    `source` is a path (str, bytes or os.PathLike; "-" is the file of that name), a binary
    file object (anything with read() giving bytes), or a file's content: a bytearray or
    memoryview, or bytes that begin as an instance does (a header line, or the stream of any
    codec the library knows); any other bytes are a path, as to the os module. The
    values are those the file's fields give. type, instance and seed come from the file name
    when it is an instance name (e.g. I_3000_1.txt; for a file object, its .name), else they
    are None. Raises LoadError (a ValueError naming the file and line) for a file that is not
    a whole instance, and OSError (FileNotFoundError, PermissionError, ...) for one that cannot
    be opened.
    """
    if isinstance(source, (bytearray, memoryview)):
        return _core.load_bytes(bytes(source), "<bytes>")
    if isinstance(source, (str, os.PathLike)):
        return _core.load_path(_path(source))
    if isinstance(source, bytes):
        # A bytes object is a file name to the os module, unless the library takes it for a
        # file's content (a header line, or any codec's stream).
        if _core.is_content(source):
            return _core.load_bytes(source, "<bytes>")
        return _core.load_path(_path(source))
    read = getattr(source, "read", None)
    if read is None:
        raise TypeError(
            f"load() takes a path, a binary file object or bytes, not {type(source).__name__}"
        )
    mode = getattr(source, "mode", "b")
    if isinstance(source, io.TextIOBase) or (isinstance(mode, str) and "b" not in mode):
        raise TypeError("load() needs a file opened in binary mode ('rb')")
    name = getattr(source, "name", None)
    # Read as the load goes, never whole first: a stream costs what the same file does by path.
    return _core.load_file(source, os.fsdecode(name) if isinstance(name, (str, bytes)) else "<file>")


def write(
    inst: Instance,
    file: Union[StrPath, IO[bytes]],
    eol: str = "crlf",
    compress: Optional[str] = None,
    *,
    type: Optional[str] = None,
) -> None:
    """Writes `inst` as the generator writes an instance file.

    The exact bytes the generator writes for these values: a generated instance, or one
    loaded from a canonical file, is written byte for byte as that file (with its "-0.00").
    `file` is a path (replaced whole once written, as the command replaces a file: a reader of
    the old one is never cut short) or a binary file object. eol is 'crlf' (the home
    platform's line ends, the default) or 'lf'. compress is 'none' or a codec's name as the
    command's --compress takes it (its suffix without the dot, 'zst' for zstd); None, the
    default, compresses a path by its suffix and leaves a file object plain; a name with
    another suffix after ".txt" (I_3000_1.txt.xz) is refused, as it would be plain.

    The weight lines' gap depends on the type: `type` gives it for an instance whose type is
    not known (made from arrays, loaded from a file named otherwise), or overrides it. Raises ValueError for an unknown type, or a value
    no "%5.2lf" field holds (not finite, or of magnitude 2**64 or more), or such a name,
    before anything is written; TypeError for a file opened in text mode; OSError when the
    file cannot be written (a path then keeps what it held).
    """
    if not isinstance(inst, Instance):
        raise TypeError(f"write() takes an instgen.Instance, not {builtins.type(inst).__name__}")
    if type is not None:
        _type(type)
    # eol and compress are checked by the compiled part, against the library's names.
    if isinstance(file, (str, bytes, os.PathLike)):
        path = _path(file)
        if compress is None:
            compress = _compression_of(path)
        inst._write(type, path, eol, compress)
        return
    if not hasattr(file, "write"):
        raise TypeError(f"write() takes a path or a binary file object, not {builtins.type(file).__name__}")
    mode = getattr(file, "mode", "b")
    if isinstance(file, io.TextIOBase) or (isinstance(mode, str) and "b" not in mode):
        raise TypeError("write() needs a file opened in binary mode ('wb')")
    inst._write(type, file, eol, compress or _PLAIN)


def _compression_of(path: bytes) -> str:
    # By the suffix after the name's last ".txt": none, or a codec's. Any other suffix there
    # (".txt.xz", ".txt.bz2") looks like a compression and would be written as plain text.
    name = os.path.basename(path)
    for codec, suffix, _ in _COMPRESSIONS:
        if suffix and name.endswith(os.fsencode(suffix)):
            return codec
    rest = name[name.rfind(b".txt") + 4 :] if b".txt" in name else b""
    if rest.startswith(b"."):
        known = ", ".join(suffix for _, suffix, _ in _COMPRESSIONS if suffix)
        raise ValueError(
            f"{os.fsdecode(path)}: {os.fsdecode(rest)!r} is not the suffix of a compression this library writes"
            f" ({known}); give compress= to write it so named"
        )
    return _PLAIN


class FileInfo(NamedTuple):
    """One canonical instance file: its name, type tag, N, instance number, number of lines,
    exact size in bytes and SHA-256 (lower-case hex), as the home platform writes it (CR LF
    line ends, uncompressed)."""

    name: str
    type: str
    n: int
    instance: int
    lines: int
    bytes: int
    sha256: str


def files() -> list[FileInfo]:
    """The canonical instance files, as `instgen list` gives them: a list of FileInfo
    (name, type, n, instance, lines, bytes, sha256), by type, then N, then instance."""
    return [FileInfo(*row) for row in _core.canonical_files()]


# What pickles of instances and verdicts are made again by: functions of this module, which a
# pickle names (the compiled module's own cannot be pickled by name).


def _restore_instance(state: tuple[Any, ...]) -> Instance:
    return _core._restore_instance(state)


def _restore_verify_result(ok: bool, kind: str, message: str, line: int, copies: int) -> VerifyResult:
    return _core._restore_verify_result(ok, kind, message, line, copies)


# Instance methods written in Python, and the constructor given a signature.

_init = Instance.__init__


def _instance_init(
    self: Instance,
    weights: npt.ArrayLike,
    pairs: npt.ArrayLike,
    *,
    type: Optional[str] = None,
    instance: Optional[int] = None,
    seed: Optional[int] = None,
) -> None:
    """An instance from arrays: N weights (min_n <= N <= max_n) and the N(N-1)/2 pair values
    of the upper triangle row by row (the order of `pairs`), each finite; type, instance and
    seed as known (None when not). Raises ValueError for any other shape."""
    _init(
        self,
        np.asarray(weights, dtype=np.float64),
        np.asarray(pairs, dtype=np.float64),
        type=None if type is None else _type(type),
        instance=None if instance is None else _instance(instance),
        seed=None if seed is None else _seed(seed),
    )


def _save(
    self: Instance,
    file: Union[StrPath, IO[bytes]],
    eol: str = "crlf",
    compress: Optional[str] = None,
    *,
    type: Optional[str] = None,
) -> None:
    """Writes the instance as the generator writes its file: write(self, ...)."""
    write(self, file, eol, compress, type=type)


def _matrix(self: Instance) -> npt.NDArray[np.float64]:
    """The pair values as a new (N, N) numpy float64 array: symmetric, zero diagonal."""
    return self._matrix()


def _instance_stats(self: Instance) -> Stats:
    """The instance's figures (see Stats), as `instgen stats` gives them for its file. Raises
    ValueError for a value that is not a number with two decimals, as values='exact' gives
    them, or of magnitude 10**6 or more."""
    return _stats_of(self._stats())


def _to_scipy_sparse(self: Instance, format: str = "csr") -> Any:
    """The pair values as a symmetric scipy.sparse matrix (N, N) in `format` ('csr', 'csc',
    'coo', ...). Every pair is stored, zero values included, as explicit entries (so that
    the sparsity pattern is the complete graph); the diagonal holds none. Needs scipy."""
    # Imported when asked for: scipy is no dependency of the package.
    sparse = importlib.import_module("scipy.sparse")
    N = self.n
    # Every row holds the N-1 values off the diagonal, in column order: CSR straight from the
    # full matrix, with no sort of coordinates.
    index = np.int32 if N * N < 2**31 else np.int64
    off_diagonal = ~np.eye(N, dtype=bool)
    data = self.matrix()[off_diagonal]
    indices = np.broadcast_to(np.arange(N, dtype=index), (N, N))[off_diagonal]
    indptr = np.arange(N + 1, dtype=index) * (N - 1)
    return sparse.csr_matrix((data, indices, indptr), shape=(N, N)).asformat(format)


def _to_networkx(self: Instance) -> Any:
    """The instance as a networkx.Graph: nodes 0..N-1 with a 'weight' attribute (the item's
    weight), and an edge for every pair, zero values included, with the pair value as its
    'weight'. Needs networkx."""
    networkx = importlib.import_module("networkx")
    g = networkx.Graph()
    g.add_nodes_from((i, {"weight": w}) for i, w in enumerate(self.weights.tolist()))
    i, j = np.triu_indices(self.n, 1)
    g.add_weighted_edges_from(zip(i.tolist(), j.tolist(), self.pairs.tolist()))
    return g


for _name, _fn in (
    ("__init__", _instance_init),
    ("save", _save),
    ("matrix", _matrix),
    ("stats", _instance_stats),
    ("to_scipy_sparse", _to_scipy_sparse),
    ("to_networkx", _to_networkx),
):
    _fn.__name__ = _name
    _fn.__qualname__ = "Instance." + _name
    setattr(Instance, _name, _fn)

# Named where users find them (pydoc, pickles, reprs), not by the part that defines them.
for _cls in (Instance, LoadError, VerifyResult, FolderResult):
    _cls.__module__ = __name__
    _cls.__qualname__ = _cls.__name__
for _fn in (verify, verify_file, verify_folder):
    _fn.__module__ = __name__
del _cls, _name, _fn

__all__ = [
    "FileInfo",
    "FolderResult",
    "Instance",
    "LoadError",
    "Stats",
    "VerifyResult",
    "files",
    "generate",
    "load",
    "stats",
    "max_instance",
    "max_n",
    "min_n",
    "verify",
    "verify_file",
    "verify_folder",
    "write",
]
