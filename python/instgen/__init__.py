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

Functions: generate, load, write, verify, files, stats. Classes: Instance, VerifyResult,
FolderResult, FileInfo, Stats, LoadError. The command-line tool comes with the package: `instgen`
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
import dataclasses
import importlib
import os
from typing import IO, Any, Callable, Iterable, NamedTuple, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._core import Instance, LoadError, VerifyResult

__version__: str = _core.__version__

#: The smallest and largest N the generator makes.
min_n: int = _core.min_n
max_n: int = _core.max_n
#: The highest instance number, for the command as for this module.
max_instance: int = _core.max_instance

StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_TYPES: tuple[str, ...] = _core.types
# Each codec of the library: its name, its files' suffix and whether this build has it, as
# ("none", "", True), ("zst", ".zst", True), ("gz", ".gz", True); plain text has no suffix.
_COMPRESSIONS: tuple[tuple[str, str, bool], ...] = _core.compressions
_PLAIN: str = next(name for name, suffix, _ in _COMPRESSIONS if not suffix)


def _int(value: object, lo: int, hi: int, what: str) -> int:
    # bool is an int to Python, never a count here.
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    v = int(value)
    if not lo <= v <= hi:
        raise ValueError(f"{what} {v} is out of range {lo}..{hi}")
    return v


def _type(value: object) -> str:
    if not isinstance(value, str):
        raise TypeError(f"type must be a str, not {type(value).__name__}")
    if value not in _TYPES:
        raise ValueError(f"unknown instance type {value!r}: expected one of {', '.join(map(repr, _TYPES))}")
    return value


def _seed(value: object) -> int:
    return _int(value, 0, 2**32 - 1, "seed")


def _instance(value: object) -> int:
    return _int(value, 1, max_instance, "instance")


def _n(value: object) -> int:
    return _int(value, min_n, max_n, "n")


def _path(path: StrPath) -> bytes:
    # As the os module encodes names: bytes as they are, str with the file system's encoding
    # (undecodable bytes come back as they were).
    p = os.fsencode(path)
    if b"\0" in p:
        raise ValueError("embedded null byte")
    return p


def _threads(threads: Optional[int]) -> int:
    return _core.default_threads() if threads is None else _int(threads, 1, 1024, "threads")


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
    data = read()
    if not isinstance(data, bytes):
        raise TypeError("load() needs a file opened in binary mode ('rb')")
    name = getattr(source, "name", None)
    return _core.load_bytes(data, os.fsdecode(name) if isinstance(name, (str, bytes)) else "<file>")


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
    `file` is a path (created or emptied) or a binary file object. eol is 'crlf' (the home
    platform's line ends, the default) or 'lf'. compress is 'none' or a codec's name as the
    command's --compress takes it (its suffix without the dot, 'zst' for zstd); None, the
    default, compresses a path by its suffix and leaves a file object plain.

    The weight lines' gap depends on the type: `type` gives it for an instance whose type is
    not known (made from arrays, loaded from a file named otherwise), or overrides it. Raises ValueError for an unknown type, or a value
    no "%5.2lf" field holds (not finite, or of magnitude 2**64 or more), before anything is
    written; OSError when the file cannot be written (a path is then removed).
    """
    if not isinstance(inst, Instance):
        raise TypeError(f"write() takes an instgen.Instance, not {builtins.type(inst).__name__}")
    if type is not None:
        _type(type)
    # eol and compress are checked by the compiled part, against the library's names.
    if isinstance(file, (str, bytes, os.PathLike)):
        path = _path(file)
        if compress is None:
            compress = next(
                (name for name, suffix, _ in _COMPRESSIONS if suffix and path.endswith(os.fsencode(suffix))), _PLAIN
            )
        inst._write(type, path, eol, compress)
        return
    if not hasattr(file, "write"):
        raise TypeError(f"write() takes a path or a binary file object, not {builtins.type(file).__name__}")
    inst._write(type, file, eol, compress or _PLAIN)


@dataclasses.dataclass(frozen=True)
class FolderResult:
    """The verdict of verify() on a folder, as `instgen verify FOLDER` reports it.

    results maps each file checked (its path) to its VerifyResult, in the order checked;
    missing lists the files of the selection the folder lacks in every form (plain or
    compressed); not_checked those that look like instance files but lie outside the selection.
    """

    folder: str
    results: dict[str, VerifyResult]
    missing: list[str]
    not_checked: list[str]

    @property
    def ok(self) -> bool:
        """True when every file of the selection is there and holds its instance."""
        return not self.missing and all(r.ok for r in self.results.values())

    def __bool__(self) -> bool:
        return self.ok

    @property
    def counts(self) -> dict[str, int]:
        """Files by verdict: 'ok', 'differs', 'truncated', 'repeated', 'unreadable', 'missing'."""
        c = dict.fromkeys(("ok", "differs", "truncated", "repeated", "unreadable"), 0)
        for r in self.results.values():
            c[r.kind] += 1
        c["missing"] = len(self.missing)
        return c

    @property
    def summary(self) -> str:
        """The command's summary line, e.g. '10 files: 8 OK, 1 differs, 1 missing'."""
        c = self.counts
        files = sum(c.values())
        s = f"{files} {'file' if files == 1 else 'files'}: {c['ok']} OK"
        for key, one, many in (
            ("differs", "differs", "differ"),
            ("truncated", "truncated", "truncated"),
            ("repeated", "holds copies", "hold copies"),
            ("missing", "missing", "missing"),
            ("unreadable", "unreadable", "unreadable"),
        ):
            if c[key]:
                s += f", {c[key]} {one if c[key] == 1 else many}"
        return s

    @property
    def message(self) -> str:
        """The summary line, as VerifyResult.message is a file's."""
        return self.summary


def _many(value: Any, default: Iterable[Any], check: Callable[[Any], Any]) -> list[Any]:
    """One value or several, each checked; `default` when None. Sorted, each once."""
    if value is None:
        values = list(default)
    elif isinstance(value, (str, int)):
        values = [check(value)]
    else:
        values = [check(v) for v in value]
    return sorted(set(values), key=lambda v: _TYPES.index(v) if isinstance(v, str) else v)


def verify(
    path: StrPath,
    *,
    type: Union[str, Sequence[str], None] = None,
    n: Union[int, Iterable[int], None] = None,
    instance: Union[int, Iterable[int], None] = None,
    seed: Optional[int] = None,
    threads: Optional[int] = None,
) -> Union[VerifyResult, FolderResult]:
    """Checks a file, or a folder, against the instances the names stand for, as `instgen
    verify` does.

    For a file: the expected text is regenerated as a stream and compared as the file is
    read (plain or compressed; CR LF or LF). type, n, instance and seed override what the name
    says (for a renamed file). Returns a VerifyResult: .ok, and .message as the command
    prints it ("OK", "differs at line 7: ...", "truncated at line ...", "holds 2 copies").
    Raises ValueError when the name does not tell what the file should hold, OSError when
    it cannot be read.

    For a folder: every file of a selection is looked for under its name, plain or
    compressed, and checked. The selection is every type, n and instance given (each one
    value or several; by default the canonical set: all types, n 3000 and 5000, instances 1
    to 10, seeded with n unless seed is given). Returns a FolderResult with each file's
    VerifyResult, the missing files and the command's summary line.

    Uses `threads` threads (default: one per core).
    """
    p = _path(path)
    jobs = _threads(threads)
    if os.path.isdir(p):
        return _verify_folder(p, type, n, instance, seed, jobs)
    for key, value in (("type", type), ("n", n), ("instance", instance)):
        if value is not None and not isinstance(value, (str, int)):
            raise TypeError(f"{key}: give one value to check a file against")
    t = None if type is None else _type(type)
    N = None if n is None else _n(n)
    tt = None if instance is None else _instance(instance)
    s = None if seed is None else _seed(seed)
    expected = _core.expected_for(p, t, N, tt, s)
    if expected is None:
        # A file that is not there is reported as such before its name is found wanting.
        if not os.path.exists(p):
            raise FileNotFoundError(2, os.strerror(2), os.fsdecode(p))
        raise ValueError(
            f"{os.fsdecode(p)}: not an instance name whose N the generator makes; give type, n and instance"
        )
    return _core.verify_path(p, expected, jobs)


def _verify_folder(
    folder: bytes, type: Any, n: Any, instance: Any, seed: Optional[int], jobs: int
) -> FolderResult:
    types = _many(type, _TYPES, _type)
    sizes = _many(n, _core.canonical_sizes, _n)
    instances = _many(instance, range(1, _core.canonical_instances + 1), _instance)
    s = None if seed is None else _seed(seed)
    present = set(os.listdir(folder))
    paths: list[bytes] = []
    expected: list[tuple[str, int, int, int]] = []
    missing: list[str] = []
    chosen: set[bytes] = set()
    for t in types:
        for N in sizes:
            for tt in instances:
                stream = N if s is None else s
                found = False
                for c, _, _ in _COMPRESSIONS:
                    name = os.fsencode(_core.file_name(t, N, tt, stream, c))
                    if name in present:
                        found = True
                        chosen.add(name)
                        paths.append(os.path.join(folder, name))
                        expected.append((t, N, tt, stream))
                if not found:
                    missing.append(os.fsdecode(os.path.join(folder, os.fsencode(_core.file_name(t, N, tt, stream, _PLAIN)))))
    not_checked = sorted(
        os.fsdecode(os.path.join(folder, name))
        for name in present
        if name not in chosen and _core.parse_name(name) is not None
    )
    verdicts = _core.verify_paths([os.fsdecode(p) for p in paths], expected, jobs)
    results = {os.fsdecode(p): v for p, v in zip(paths, verdicts)}
    return FolderResult(os.fsdecode(folder), results, missing, not_checked)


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

for _cls in (Instance, LoadError, VerifyResult):
    _cls.__module__ = __name__
    _cls.__qualname__ = _cls.__name__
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
    "write",
]
