"""verify(), verify_file() and verify_folder(): files and folders checked as `instgen verify`
checks them, and a folder's verdict."""

from __future__ import annotations

import dataclasses
import os
import stat as _stat
from typing import Any, Callable, Iterable, Optional, Sequence, Union

from . import _core
from ._args import _COMPRESSIONS, _PLAIN, _TYPES, StrPath, _bool, _instance, _n, _path, _seed, _threads, _type
from ._core import VerifyResult


@dataclasses.dataclass(frozen=True)
class FolderResult:
    """The verdict of verify_folder() (or verify() of a folder), as `instgen verify FOLDER`
    reports it.

    results maps each file checked (its path) to its VerifyResult, in the order checked;
    missing lists the files of the selection the folder lacks in every form (plain or
    compressed); not_checked those that look like instance files but lie outside the selection;
    not_regular those of the selection that are no regular file (a FIFO, a device, a folder),
    which are never opened.
    """

    folder: str
    results: dict[str, VerifyResult]
    missing: list[str]
    not_checked: list[str]
    not_regular: list[str] = dataclasses.field(default_factory=list)

    @property
    def ok(self) -> bool:
        """True when every file of the selection is there and holds its instance."""
        return not self.missing and not self.not_regular and all(r.ok for r in self.results.values())

    def __bool__(self) -> bool:
        return self.ok

    @property
    def counts(self) -> dict[str, int]:
        """Files by verdict: 'ok', 'differs', 'truncated', 'repeated', 'unreadable', 'missing',
        'not_regular'."""
        c = dict.fromkeys(("ok", "differs", "truncated", "repeated", "unreadable"), 0)
        for r in self.results.values():
            c[r.kind] += 1
        c["missing"] = len(self.missing)
        c["not_regular"] = len(self.not_regular)
        return c

    @property
    def summary(self) -> str:
        """The command's summary line, e.g. '10 files: 8 OK, 1 differs, 1 missing'."""
        c = self.counts
        files = sum(c.values())
        s = f"{files} {'file' if files == 1 else 'files'}: {c['ok']} OK"
        # In the command's order and words.
        for key, one, many in (
            ("differs", "differs", "differ"),
            ("truncated", "truncated", "truncated"),
            ("repeated", "holds copies", "hold copies"),
            ("missing", "missing", "missing"),
            ("not_regular", "not a regular file", "not regular files"),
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
    exact: bool = False,
) -> Union[VerifyResult, FolderResult]:
    """Checks a file, or a folder, against the instances the names stand for, as `instgen
    verify` does: verify_file() for a file, verify_folder() for a folder (each of which
    returns the one type it gives, for typed code)."""
    p = _path(path)
    if os.path.isdir(p):
        return verify_folder(p, type=type, n=n, instance=instance, seed=seed, threads=threads, exact=exact)
    return verify_file(
        p, type=_one(type, "type"), n=_one(n, "n"), instance=_one(instance, "instance"), seed=seed, threads=threads,
        exact=exact,
    )


def _one(value: Any, key: str) -> Any:
    if value is not None and not isinstance(value, (str, int)):
        raise TypeError(f"{key}: give one value to check a file against")
    return value


def verify_file(
    path: StrPath,
    *,
    type: Optional[str] = None,
    n: Optional[int] = None,
    instance: Optional[int] = None,
    seed: Optional[int] = None,
    threads: Optional[int] = None,
    exact: bool = False,
) -> VerifyResult:
    """Checks a file against the instance its name stands for, as `instgen verify FILE` does.

    The expected text is regenerated as a stream and compared as the file is read (plain or
    compressed; CR LF or LF, or with exact=True byte for byte as the programs write it, CR
    LF included: what sha256sum -c says of the content). type, n, instance and seed override
    what the name says (for a renamed file). Returns a VerifyResult: .ok, and .message as the
    command prints it ("OK", "differs at line 7: ...", "truncated at line ...", "holds 2
    copies"). Raises ValueError when the name does not tell what the file should hold,
    OSError (FileNotFoundError, ...) when it cannot be read. Uses `threads` threads (default:
    one per core).
    """
    p = _path(path)
    jobs = _threads(threads)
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
    return _core.verify_path(p, expected, jobs, _bool(exact, "exact"))


def verify_folder(
    folder: StrPath,
    *,
    type: Union[str, Sequence[str], None] = None,
    n: Union[int, Iterable[int], None] = None,
    instance: Union[int, Iterable[int], None] = None,
    seed: Optional[int] = None,
    threads: Optional[int] = None,
    exact: bool = False,
) -> FolderResult:
    """Checks a folder for every file of a selection, as `instgen verify FOLDER` does.

    Every file of the selection is looked for under its name, plain or compressed, and
    checked as verify_file() checks it. The selection is every type, n and instance given
    (each one value or several; by default the canonical set: all types, n 3000 and 5000,
    instances 1 to 10, seeded with n unless seed is given). Returns a FolderResult with each
    file's VerifyResult, the missing files and the command's summary line. Raises
    NotADirectoryError for anything but a folder, OSError when it cannot be read. Uses
    `threads` threads (default: one per core).
    """
    p = _path(folder)
    jobs = _threads(threads)
    want_exact = _bool(exact, "exact")
    types = _many(type, _TYPES, _type)
    sizes = _many(n, _core.canonical_sizes, _n)
    instances = _many(instance, range(1, _core.canonical_instances + 1), _instance)
    s = None if seed is None else _seed(seed)
    if not os.path.isdir(p):
        raise NotADirectoryError(20, os.strerror(20), os.fsdecode(p))
    present = set(os.listdir(p))
    paths: list[bytes] = []
    expected: list[tuple[str, int, int, int]] = []
    missing: list[str] = []
    not_regular: list[str] = []
    chosen: set[bytes] = set()
    for t in types:
        for N in sizes:
            for tt in instances:
                stream = N if s is None else s
                found = False
                for c, _, _ in _COMPRESSIONS:
                    name = os.fsencode(_core.file_name(t, N, tt, stream, c))
                    if name not in present:
                        continue
                    found = True
                    chosen.add(name)
                    file = os.path.join(p, name)
                    # Opening a FIFO would wait for a writer, a device would be read without
                    # end: only regular files are checked (links followed), as by the command.
                    try:
                        regular = _stat.S_ISREG(os.stat(file).st_mode)
                    except OSError:
                        regular = True  # the check reports why it cannot be read
                    if not regular:
                        not_regular.append(os.fsdecode(file))
                        continue
                    paths.append(file)
                    expected.append((t, N, tt, stream))
                if not found:
                    missing.append(os.fsdecode(os.path.join(p, os.fsencode(_core.file_name(t, N, tt, stream, _PLAIN)))))
    not_checked = sorted(
        os.fsdecode(os.path.join(p, name)) for name in present if name not in chosen and _core.parse_name(name) is not None
    )
    verdicts = _core.verify_paths([os.fsdecode(f) for f in paths], expected, jobs, want_exact)
    results = {os.fsdecode(f): v for f, v in zip(paths, verdicts)}
    return FolderResult(os.fsdecode(p), results, missing, not_checked, not_regular)
