"""The instgen command built into the package, started with the arguments given."""

from __future__ import annotations

import os
import subprocess
import sys
from typing import NoReturn, Optional, Sequence


def path() -> str:
    """Where the package's instgen command is; FileNotFoundError when this install has none
    (the module built on its own, without the command)."""
    name = "instgen.exe" if os.name == "nt" else "instgen"
    p = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", name)
    if not os.path.isfile(p):
        raise FileNotFoundError(2, "this install of the instgen package has no instgen command", p)
    return p


def main(argv: Optional[Sequence[str]] = None) -> NoReturn:
    """Runs the command with `argv` (default: this process's arguments) and exits with its
    status. On POSIX the process becomes the command, so that signals and the terminal reach
    it as they would from the shell."""
    args = list(sys.argv[1:] if argv is None else argv)
    try:
        exe = path()
    except FileNotFoundError as e:
        print(f"instgen: {e.strerror}: {e.filename}", file=sys.stderr)
        sys.exit(127)
    sys.stdout.flush()
    sys.stderr.flush()
    if os.name == "posix":
        os.execv(exe, [exe, *args])
    sys.exit(subprocess.call([exe, *args]))
