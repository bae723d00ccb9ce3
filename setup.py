"""Builds the instgen Python package with the project's CMake build: the extension module
(target instgen_python) and the instgen command (target instgen), both put in the package.
The metadata is in pyproject.toml; the version is the one of the top CMakeLists.txt."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
EXE = "instgen.exe" if os.name == "nt" else "instgen"


def project_version() -> str:
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(\s*instgen\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if m is None:
        raise RuntimeError("CMakeLists.txt: no project(instgen VERSION ...)")
    return m.group(1)


def build_jobs() -> int:
    """Compile jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else one per usable core but no
    more than one per GB of memory (a compiler of these units takes up to about that)."""
    given = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL")
    if given:
        return max(1, int(given))
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    try:
        memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (AttributeError, ValueError, OSError):
        return max(1, min(cores, 4))
    return max(1, min(cores, memory // 10**9))


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the project's CMake build in build_temp, then copies the module
    and the command into the package."""

    def build_extension(self, ext: Extension) -> None:
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building instgen needs CMake 3.25 or later on PATH")
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        configure = [
            cmake, "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_TESTING=OFF",
            "-DINSTGEN_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake finds the system's (Debian: pybind11-dev)
        subprocess.run(configure, check=True)
        subprocess.run(
            [cmake, "--build", build, "--target", "instgen_python", "instgen", "-j", str(build_jobs())],
            check=True,
        )

        # The build's package folder holds the module and the command (instgen/_bin).
        built = os.path.join(build, "python", "instgen")
        module = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.join(os.path.dirname(module), "_bin"), exist_ok=True)
        shutil.copy2(os.path.join(built, "_core" + os.path.basename(module)[len("_core"):]), module)
        shutil.copy2(os.path.join(built, "_bin", EXE), os.path.join(os.path.dirname(module), "_bin", EXE))

    def get_outputs(self) -> list[str]:
        outputs = list(super().get_outputs())
        for ext in self.extensions:
            outputs.append(os.path.join(os.path.dirname(self.get_ext_fullpath(ext.name)), "_bin", EXE))
        return outputs


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("instgen._core")],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake build folders (build*/), not inside the one a developer uses.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
