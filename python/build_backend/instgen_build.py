"""The package's build backend: setuptools', asking for CMake and pybind11 only where the
system has none, so that a build without isolation (pip --no-build-isolation, python -m
build --no-isolation) takes the system's and an isolated one gets them from the index."""

from __future__ import annotations

import glob
import importlib.util
import os
import re
import shutil
import subprocess
import sys
from typing import Any, Optional

from setuptools import build_meta as _setuptools
from setuptools.build_meta import *  # noqa: F401,F403  (the rest of the interface as it is)

# The two hooks below extend setuptools' own.
_wheel_requires = _setuptools.get_requires_for_build_wheel
_editable_requires = getattr(_setuptools, "get_requires_for_build_editable", _wheel_requires)

CMAKE_MINIMUM = (3, 25)


def _cmake_ok() -> bool:
    exe = shutil.which("cmake")
    if exe is None:
        return False
    try:
        out = subprocess.run([exe, "--version"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return False
    m = re.search(r"(\d+)\.(\d+)", out)
    return m is not None and (int(m.group(1)), int(m.group(2))) >= CMAKE_MINIMUM


def _pybind11_ok() -> bool:
    if importlib.util.find_spec("pybind11") is not None:
        return True
    prefixes = [sys.prefix, "/usr", "/usr/local"] + os.environ.get("CMAKE_PREFIX_PATH", "").split(os.pathsep)
    for prefix in filter(None, prefixes):
        for sub in ("lib", "lib64", "share", os.path.join("lib", "*")):
            if glob.glob(os.path.join(prefix, sub, "cmake", "pybind11*", "pybind11Config.cmake")):
                return True
    return False


def _missing() -> list[str]:
    need = []
    if not _cmake_ok():
        need.append("cmake>=%d.%d" % CMAKE_MINIMUM)
    if not _pybind11_ok():
        need.append("pybind11>=2.6")
    return need


def _check_build_environment() -> None:
    """Without isolation the environment must already hold what the build needs; says what
    is missing in place of setuptools' "invalid command 'bdist_wheel'"."""
    missing = []
    if importlib.util.find_spec("wheel") is None and importlib.util.find_spec("setuptools.command.bdist_wheel") is None:
        missing.append("wheel (Debian: python3-wheel)")
    if not _cmake_ok():
        missing.append("CMake %d.%d or later (Debian: cmake)" % CMAKE_MINIMUM)
    if not _pybind11_ok():
        missing.append("pybind11 (Debian: pybind11-dev)")
    if missing:
        raise RuntimeError(
            f"building instgen for {sys.executable} needs: {', '.join(missing)}; install them, or build "
            "with isolation (without --no-build-isolation) where an index can provide them"
        )


def prepare_metadata_for_build_wheel(  # type: ignore[no-redef]
    metadata_directory: str, config_settings: Optional[dict[str, Any]] = None
) -> str:
    _check_build_environment()
    return str(_setuptools.prepare_metadata_for_build_wheel(metadata_directory, config_settings))


def build_wheel(  # type: ignore[no-redef]
    wheel_directory: str,
    config_settings: Optional[dict[str, Any]] = None,
    metadata_directory: Optional[str] = None,
) -> str:
    _check_build_environment()
    return str(_setuptools.build_wheel(wheel_directory, config_settings, metadata_directory))


def get_requires_for_build_wheel(  # type: ignore[no-redef]
    config_settings: Optional[dict[str, Any]] = None,
) -> list[str]:
    return list(_wheel_requires(config_settings)) + _missing()


def get_requires_for_build_editable(
    config_settings: Optional[dict[str, Any]] = None,
) -> list[str]:
    return list(_editable_requires(config_settings)) + _missing()
