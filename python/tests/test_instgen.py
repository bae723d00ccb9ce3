"""The instgen Python module against files the instgen command writes."""

import gc
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

import instgen
from instgen import _command


def find_command():
    """The instgen command: the one given, else the package's own, else one on PATH."""
    if "INSTGEN_BIN" in os.environ:
        return os.environ["INSTGEN_BIN"]
    try:
        return _command.path()
    except FileNotFoundError:
        return shutil.which("instgen")


INSTGEN_BIN = find_command()
needs_command = pytest.mark.skipif(INSTGEN_BIN is None, reason="no instgen command in the package or on PATH")
# The types as their table lists them, read apart from the module: a new line there is tested
# everywhere TYPES is, and a module that lists other types fails test_files_lists_the_canonical_set.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "include", "instgen", "types.def")) as _f:
    TYPES = re.findall(r"^INSTGEN_TYPE\((\w+)\)", _f.read(), re.M)
# A tag no type can have: tags are upper-case Roman numerals.
NOT_A_TYPE = "Z"


# A sanitizer runtime preloaded for the extension must not reach the command, which has its own.
COMMAND_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def write_instances(out, *args):
    """Runs `instgen generate` into `out`; returns the paths it wrote."""
    if INSTGEN_BIN is None:
        pytest.skip("no instgen command in the package or on PATH")
    subprocess.run([INSTGEN_BIN, "generate", "--no-progress", "--out", str(out), *args], check=True,
                   env=COMMAND_ENV)
    return sorted(str(p) for p in out.iterdir())


def parse_text(path):
    """An instance file read the plain way: header, N weight lines, then the pair lines."""
    with open(path, "rb") as f:
        lines = f.read().decode().splitlines()
    n = int(lines[0])
    weights = [float(line.split()[1]) for line in lines[1 : n + 1]]
    pairs = [float(line.split()[2]) for line in lines[n + 1 :]]
    return n, np.array(weights), np.array(pairs)


def bits(a):
    """The array's values bit for bit, so that -0.0 and 0.0 differ."""
    return np.ascontiguousarray(a).view(np.uint64)


# (type, n, instance, seed): small instances of every type, and streams other than seed = N.
SMALL = [(t, n, k, s) for t in TYPES for (n, k, s) in [(2, 1, None), (37, 4, None), (61, 9, 42)]]


@pytest.fixture(scope="module")
def small_files(tmp_path_factory):
    """Each SMALL instance as a file, keyed by its tuple."""
    files = {}
    for t, n, k, s in SMALL:
        out = tmp_path_factory.mktemp("small")
        args = ["--type", t, "--n", str(n), "--instances", str(k)]
        if s is not None:
            args += ["--seed", str(s)]
        (files[(t, n, k, s)],) = write_instances(out, *args)
    return files


@pytest.mark.parametrize("case", SMALL, ids=lambda c: "_".join(map(str, c)))
def test_generate_gives_what_load_reads_from_the_file(small_files, case):
    t, n, k, s = case
    path = small_files[case]
    got = instgen.generate(t, n, k) if s is None else instgen.generate(t, n, k, seed=s)
    loaded = instgen.load(path)
    assert (got.type, got.n, got.instance, got.seed) == (t, n, k, n if s is None else s)
    assert (loaded.type, loaded.n, loaded.instance, loaded.seed) == (got.type, got.n, got.instance, got.seed)
    assert got.weights.shape == (n,) and got.pairs.shape == (n * (n - 1) // 2,)
    assert got.weights.dtype == np.float64 and got.pairs.dtype == np.float64
    np.testing.assert_array_equal(bits(got.weights), bits(loaded.weights))
    np.testing.assert_array_equal(bits(got.pairs), bits(loaded.pairs))
    # load() itself against a plain reading of the text.
    n_text, w_text, d_text = parse_text(path)
    assert n_text == n
    np.testing.assert_array_equal(bits(loaded.weights), bits(w_text))
    np.testing.assert_array_equal(bits(loaded.pairs), bits(d_text))


def test_canonical_file(tmp_path):
    (path,) = write_instances(tmp_path, "--type", "I", "--n", "3000", "--instances", "1")
    assert path.endswith("I_3000_1.txt")
    loaded = instgen.load(path)
    got = instgen.generate("I", 3000, 1)
    assert (loaded.type, loaded.n, loaded.instance, loaded.seed) == ("I", 3000, 1, 3000)
    np.testing.assert_array_equal(bits(got.weights), bits(loaded.weights))
    np.testing.assert_array_equal(bits(got.pairs), bits(loaded.pairs))
    # The opening lines of the home platform's file.
    np.testing.assert_array_equal(got.weights[:2], [3.66, 2.18])
    np.testing.assert_array_equal(got.pairs[:3], [3.08, -1.49, -9.42])
    assert got.weights[-1] == 1.12 and got.pairs[-1] == 0.69


@pytest.mark.parametrize("compress", ["none", "zst", "gz"])
@pytest.mark.parametrize("eol", ["crlf", "lf"])
def test_load_reads_compressed_files_and_either_line_end(tmp_path, compress, eol):
    (path,) = write_instances(tmp_path, "--type", "II", "--n", "45", "--instances", "3",
                              "--compress", compress, "--eol", eol)
    assert path.endswith({"none": ".txt", "zst": ".txt.zst", "gz": ".txt.gz"}[compress])
    got = instgen.load(path)
    want = instgen.generate("II", 45, 3)
    assert (got.type, got.n, got.instance, got.seed) == ("II", 45, 3, 45)
    np.testing.assert_array_equal(bits(got.pairs), bits(want.pairs))
    np.testing.assert_array_equal(bits(got.weights), bits(want.weights))


def test_load_of_a_file_not_named_as_an_instance(tmp_path):
    (path,) = write_instances(tmp_path, "--type", "IV", "--n", "20", "--instances", "2")
    renamed = tmp_path / "mine.txt"
    os.rename(path, renamed)
    got = instgen.load(renamed)  # an os.PathLike
    assert (got.type, got.n, got.instance, got.seed) == (None, 20, None, None)
    np.testing.assert_array_equal(got.pairs, instgen.generate("IV", 20, 2).pairs)


def test_exact_values_are_the_unrounded_ones():
    for t in TYPES:
        f = instgen.generate(t, 300, 2)
        e = instgen.generate(t, 300, 2, values="exact")
        assert np.all(np.abs(e.pairs - f.pairs) <= 0.005 + 1e-12)
        assert np.all(np.abs(e.weights - f.weights) <= 0.005 + 1e-12)
        # The file's values have two decimals.
        assert np.array_equal(np.round(f.pairs * 100) / 100, f.pairs)
        if t in ("III", "IV"):  # small integers are written exactly
            np.testing.assert_array_equal(bits(e.pairs), bits(f.pairs))
        else:  # most values of the other rules take more than two decimals
            assert np.count_nonzero(e.pairs != f.pairs) > 0.5 * e.pairs.size
        if t == "IV":
            assert np.all(e.weights == 1) and np.all(f.weights == 1)
        else:
            assert np.count_nonzero(e.weights != f.weights) > 0.5 * e.weights.size
    assert instgen.generate("I", 9, 1, values="file").pairs.tolist() == instgen.generate("I", 9, 1).pairs.tolist()


def test_negative_zero_is_kept():
    # Type I values of magnitude below 0.005 are written "-0.00" or " 0.00" by their sign.
    inst = instgen.generate("I", 400, 1)
    exact = instgen.generate("I", 400, 1, values="exact")
    small = np.abs(exact.pairs) < 0.005
    assert small.any()
    assert np.all(inst.pairs[small] == 0)
    np.testing.assert_array_equal(np.signbit(inst.pairs[small]), np.signbit(exact.pairs[small]))


def test_arrays_are_read_only_views_that_keep_the_instance():
    inst = instgen.generate("III", 50, 1)
    for a in (inst.weights, inst.pairs):
        assert a.base is inst
        assert not a.flags.writeable and not a.flags.owndata
        with pytest.raises(ValueError):
            a[0] = 1.0
        with pytest.raises(ValueError):
            a.setflags(write=True)
    # Two views of the same memory, not copies.
    assert inst.pairs.__array_interface__["data"][0] == inst.pairs.__array_interface__["data"][0]
    want = inst.pairs.copy()
    pairs = inst.pairs
    del inst
    gc.collect()
    np.testing.assert_array_equal(pairs, want)


def test_matrix_is_the_symmetric_form_of_pairs():
    for n in (2, 3, 70, 129):
        inst = instgen.generate("II", n, 5)
        m = inst.matrix()
        assert m.shape == (n, n) and m.dtype == np.float64 and m.flags.writeable
        iu = np.triu_indices(n, 1)  # row by row, as the pairs are
        np.testing.assert_array_equal(m[iu], inst.pairs)
        np.testing.assert_array_equal(m, m.T)
        np.testing.assert_array_equal(np.diag(m), np.zeros(n))
        assert inst.matrix() is not m  # a new array each time
    scipy_distance = pytest.importorskip("scipy.spatial.distance")
    inst = instgen.generate("I", 33, 1)
    np.testing.assert_array_equal(scipy_distance.squareform(inst.pairs, checks=False), inst.matrix())


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity") or len(os.sched_getaffinity(0)) < 2,
                    reason="needs two CPUs to choose from")
def test_threads_draw_and_fill_what_one_core_does():
    # generate() and matrix() use the CPUs the process may run on: pinned to one, the same bits
    # as on all (1,200 items: eleven pieces of the pair pass, nineteen bands of the matrix).
    allowed = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(allowed)})
    try:
        one = instgen.generate("II", 1200, 3)
        m_one = one.matrix()
    finally:
        os.sched_setaffinity(0, allowed)
    many = instgen.generate("II", 1200, 3)
    assert many == one
    np.testing.assert_array_equal(bits(many.matrix()), bits(m_one))


def test_bad_arguments_raise_value_error():
    bad = [
        ((NOT_A_TYPE, 10, 1), {}),
        (("i", 10, 1), {}),
        (("I", 1, 1), {}),
        (("I", instgen.max_n + 1, 1), {}),
        (("I", 10, 0), {}),
        (("I", 10, -3), {}),
        (("I", 10, 1), {"seed": -1}),
        (("I", 10, 1), {"seed": 2**32}),
        (("I", 10, 1), {"values": "rounded"}),
    ]
    for args, kwargs in bad:
        with pytest.raises(ValueError):
            instgen.generate(*args, **kwargs)
    assert instgen.generate("IV", instgen.min_n, 1, seed=2**32 - 1).n == 2


def test_load_errors(tmp_path):
    (good,) = write_instances(tmp_path, "--type", "I", "--n", "6", "--instances", "1", "--eol", "lf")
    text = open(good, "rb").read()
    cases = {
        "cut.txt": (text[: text.index(b"1   4 ")], 10, "file ends early"),
        "changed.txt": (text.replace(b"2   3 ", b"2   4 "), 13, "pair line of items 2 and 3"),
        "I_7_1.txt": (text, 1, "the file name says 7"),
        "twice.txt": (text + text, 23, "unexpected line after the last pair line"),
    }
    for name, (content, line, reason) in cases.items():
        path = tmp_path / name
        path.write_bytes(content)
        with pytest.raises(instgen.LoadError) as e:
            instgen.load(str(path))
        assert isinstance(e.value, ValueError)
        assert e.value.path == str(path) and e.value.line == line, str(e.value)
        assert str(e.value).startswith(f"{path}: line {line}: ") and reason in str(e.value)
    with pytest.raises(FileNotFoundError):
        instgen.load(tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        instgen.load(tmp_path)
    with pytest.raises(TypeError):
        instgen.load(42)


def test_verify_verdicts(tmp_path):
    (good,) = write_instances(tmp_path, "--type", "III", "--n", "30", "--instances", "2", "--compress", "zst")
    r = instgen.verify(good)
    assert r.ok and bool(r) and (r.kind, r.message, r.copies) == ("ok", "OK", 1)

    (tmp_path / "plain").mkdir()
    (plain,) = write_instances(tmp_path / "plain", "--type", "III", "--n", "30", "--instances", "2")
    text = open(plain, "rb").read()
    cut = tmp_path / "cut" / "III_30_2.txt"
    changed = tmp_path / "changed" / "III_30_2.txt"
    twice = tmp_path / "twice" / "III_30_2.txt"
    for p, content in [(cut, text[:1000]), (changed, text.replace(b"\r\n3    ", b"\r\n3    9", 1)),
                       (twice, text + text)]:
        p.parent.mkdir()
        p.write_bytes(content)
    r = instgen.verify(cut)
    assert not r.ok and r.kind == "truncated" and r.message.startswith("truncated at line ")
    r = instgen.verify(changed)
    assert not r.ok and r.kind == "differs" and r.line == 4
    assert r.message.startswith('differs at line 4: expected "3    ') and 'found "3    9' in r.message
    r = instgen.verify(twice)
    assert (r.ok, r.kind, r.message, r.copies) == (False, "repeated", "holds 2 copies", 2)

    # The name says instance 2; told otherwise, the same file differs.
    assert instgen.verify(plain, instance=2).ok
    assert not instgen.verify(plain, instance=3).ok
    renamed = tmp_path / "download.txt"
    os.link(plain, renamed)
    with pytest.raises(ValueError):
        instgen.verify(renamed)
    assert instgen.verify(renamed, type="III", n=30, instance=2, threads=1).ok
    with pytest.raises(FileNotFoundError):
        instgen.verify(tmp_path / "III_30_3.txt")
    with pytest.raises(ValueError):
        instgen.verify(plain, type=NOT_A_TYPE)


def test_files_lists_the_canonical_set():
    files = instgen.files()
    assert [(f.type, f.n, f.instance) for f in files] == [
        (t, n, k) for t in TYPES for n in (3000, 5000) for k in range(1, 11)
    ]
    assert [f.name for f in files[:11]] == [f"I_3000_{k}.txt" for k in range(1, 11)] + ["I_5000_1.txt"]
    for f in files:
        assert f.name == f"{f.type}_{f.n}_{f.instance}.txt"
        assert f.lines == 1 + f.n + f.n * (f.n - 1) // 2
    by_name = {f.name: f.bytes for f in files}
    # The home platform's sizes.
    assert by_name["I_3000_1.txt"] == 91_190_442
    assert by_name["II_3000_1.txt"] == 91_188_490
    assert by_name["III_3000_1.txt"] == 91_189_506
    assert by_name["IV_3000_1.txt"] == 92_688_658


def test_threads_load_files_at_once(tmp_path):
    paths = write_instances(tmp_path, "--type", "I,II", "--n", "400", "--instances", "1-3", "--compress", "gz")
    results = {}

    def work(p):
        results[p] = instgen.load(p)

    threads = [threading.Thread(target=work, args=(p,)) for p in paths]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 6
    for p, inst in results.items():
        np.testing.assert_array_equal(inst.pairs, instgen.generate(inst.type, 400, inst.instance).pairs)


def test_every_public_name_is_documented():
    for name in instgen.__all__:
        doc = getattr(instgen, name).__doc__
        assert doc and len(doc.strip()) > 20, name
    assert "generate" in instgen.__doc__
    for prop in ("weights", "pairs", "type", "n", "instance", "seed"):
        assert getattr(instgen.Instance, prop).__doc__, prop


@pytest.mark.skipif("INSTGEN_BUILD_DIR" not in os.environ, reason="needs the build tree")
def test_installed_package_imports_from_any_directory(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["INSTGEN_CMAKE"], "--install", os.environ["INSTGEN_BUILD_DIR"],
                    "--component", "python", "--prefix", str(prefix)],
                   check=True, env=COMMAND_ENV, stdout=subprocess.DEVNULL)
    site = prefix / os.environ["INSTGEN_PYTHON_INSTALL_DIR"]
    env = dict(os.environ, PYTHONPATH=str(site))
    out = subprocess.run([sys.executable, "-c", "import instgen; print(instgen.__file__); "
                          "print(instgen.generate('IV', 300, 1).n)"],
                         cwd=tmp_path, env=env, check=True, capture_output=True, text=True).stdout.split()
    assert out == [str(site / "instgen" / "__init__.py"), "300"]
    # Installed under the configured prefix, the package lands where this interpreter looks.
    prefix_site = os.path.join(os.environ["INSTGEN_INSTALL_PREFIX"], os.environ["INSTGEN_PYTHON_INSTALL_DIR"])
    if os.environ["INSTGEN_INSTALL_PREFIX"] == "/usr/local" and sys.prefix == "/usr":
        assert prefix_site in sys.path


# A FIFO that no one opens for writing (the open waits), one whose writer writes nothing (the
# first read waits), and one whose writer stops inside the weight lines (a read waits once the
# load is under way, on its reading thread).
@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs here")
@pytest.mark.parametrize("writer", ["none", "silent", "stalled"])
@pytest.mark.parametrize("call", ["load", "verify"])
def test_ctrl_c_interrupts_a_call_waiting_for_input(tmp_path, writer, call):
    fifo = tmp_path / "I_60_1.txt"
    os.mkfifo(fifo)
    held = []
    text = io.BytesIO()
    instgen.write(instgen.generate("I", 60, 1), text)

    def write():
        fd = os.open(fifo, os.O_WRONLY)
        held.append(fd)
        if writer == "stalled":
            os.write(fd, text.getvalue()[:300])

    def unblock():
        # Should the call not be interrupted, its input ends, so that it returns rather than
        # hangs and the test fails.
        if writer == "none":
            try:
                os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
        for fd in held:
            os.close(fd)
        held.clear()

    if writer != "none":
        threading.Thread(target=write, daemon=True).start()
    interrupt = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    watchdog = threading.Timer(20, unblock)
    interrupt.start()
    watchdog.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            if call == "load":
                instgen.load(fifo)
            else:
                instgen.verify(fifo)
    finally:
        interrupt.cancel()
        watchdog.cancel()
        unblock()
    # Nothing is left behind that would spoil the next call.
    (tmp_path / "I_60_2.txt").write_bytes(text.getvalue())
    assert instgen.load(tmp_path / "I_60_2.txt").n == 60
