"""The checks of the arguments the package's functions take, shared by its parts: each
raises TypeError or ValueError saying what was wrong, as Python's own functions do."""

from __future__ import annotations

import builtins
import os
from typing import Optional, Union

import numpy as np

from . import _core
from ._core import max_instance, max_n, min_n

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


def _bool(value: object, what: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{what} must be a bool, not {builtins.type(value).__name__}")
    return value
