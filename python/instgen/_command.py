"""The instgen command built into the package, started with the arguments given."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from typing import NoReturn, Optional, Sequence


def path() -> str:
    """Where the package's instgen command is; FileNotFoundError when this install has none
    (the module built on its own, without the command)."""
    name = "instgen.exe" if os.name == "nt" else "instgen"
    p = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", name)
    if os.path.isfile(p):
        return p
    # A system package of the module comes without it, beside the system's own command; a
    # console script of that name (a script, not the program) is not it.
    found = shutil.which(name)
    if found is not None and not _is_script(found):
        return found
    raise FileNotFoundError(2, "this install of the instgen package has no instgen command", p)


def _is_script(p: str) -> bool:
    try:
        with open(p, "rb") as f:
            return f.read(2) == b"#!"
    except OSError:
        return True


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
