"""The module's version is the one project() of the top CMakeLists.txt sets."""

import pathlib
import re

import instgen


def test_version_is_the_projects() -> None:
    cmake = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
    m = re.search(r"^project\(instgen VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )]", cmake, re.M)
    assert m is not None
    assert instgen.__version__ == m.group(1)
