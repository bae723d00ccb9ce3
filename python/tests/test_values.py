"""Instances as values, writing them, the sources load() takes, folders verify() checks, and
the forms of other libraries."""

import copy
import doctest
import errno
import functools
import gzip
import hashlib
import inspect
import io
import mmap
import multiprocessing
import os
import pickle
import pydoc
import re
import subprocess
import sys

import numpy as np
import pytest

import instgen
from test_instgen import COMMAND_ENV, INSTGEN_BIN, SMALL, bits, small_files  # noqa: F401 (a fixture)

GOLDEN = {  # the home platform's files
    "I_3000_1.txt": "473fe2811d1d578a96cd4447ea5f9d03da94fbcec1521ba531a7c42edf026675",
    "IV_5000_10.txt": "9303b5003d5d4faeff806539f8b33e9f18a07643d4a60a810ec470ded8689c67",
}


def text_of(inst, **kwargs):
    f = io.BytesIO()
    instgen.write(inst, f, **kwargs)
    return f.getvalue()


def same(a, b):
    """Equal in everything, to the bit, told without Instance.__eq__."""
    return ((a.type, a.n, a.instance, a.seed) == (b.type, b.n, b.instance, b.seed)
            and np.array_equal(bits(a.weights), bits(b.weights)) and np.array_equal(bits(a.pairs), bits(b.pairs)))


@pytest.mark.parametrize("name", sorted(GOLDEN))
def test_written_canonical_instances_are_the_home_platforms_files(name):
    t, n, k = name[:-4].split("_")
    for values in ("file", "exact"):
        data = text_of(instgen.generate(t, int(n), int(k), values=values))
        assert hashlib.sha256(data).hexdigest() == GOLDEN[name], values
    info = {f.name: f for f in instgen.files()}[name]
    assert (info.sha256, info.bytes) == (GOLDEN[name], len(data))


@pytest.mark.parametrize("case", SMALL, ids=lambda c: "_".join(map(str, c)))
def test_round_trips(small_files, tmp_path, case):
    t, n, k, s = case
    path = small_files[case]
    gen = instgen.generate(t, n, k, seed=n if s is None else s)
    loaded = instgen.load(path)
    # generate -> write: the command's bytes, and verify says OK.
    with open(path, "rb") as f:
        assert text_of(gen) == f.read()
    out = tmp_path / os.path.basename(path)
    gen.save(out)
    assert instgen.verify(out).ok
    # generate -> pickle, copy -> equal; load -> arrays -> equal.
    for other in (pickle.loads(pickle.dumps(gen)), copy.copy(gen), copy.deepcopy(gen), loaded,
                  instgen.Instance(loaded.weights, loaded.pairs, type=t, instance=k, seed=loaded.seed)):
        assert other == gen and not (other != gen) and same(other, gen)
    assert instgen.Instance(loaded.weights, loaded.pairs) != loaded  # type and numbers unknown
    assert same(pickle.loads(pickle.dumps(loaded)), loaded)


def test_equality_is_by_content_to_the_bit():
    a = instgen.generate("I", 400, 1)
    assert a == instgen.generate("I", 400, 1)
    zero = np.flatnonzero(a.pairs == 0)[0]
    flipped = a.pairs.copy()
    flipped[zero] = -flipped[zero]  # -0.0 <-> 0.0: "-0.00" and " 0.00" in the file
    kw = dict(type="I", instance=1, seed=400)
    assert instgen.Instance(a.weights, a.pairs, **kw) == a
    assert instgen.Instance(a.weights, flipped, **kw) != a
    changed = a.weights.copy()
    changed[-1] += 0.01
    assert instgen.Instance(changed, a.pairs, **kw) != a
    for other in (dict(type="II"), dict(instance=2), dict(seed=1), dict(type=None)):
        assert instgen.Instance(a.weights, a.pairs, **{**kw, **other}) != a, other
    assert a != instgen.generate("I", 400, 1, values="exact")
    assert a != instgen.generate("I", 400, 2) and a != instgen.generate("I", 401, 1)
    assert a != "I_400_1" and not (a == 1)
    with pytest.raises(TypeError):
        hash(a)
    assert instgen.Instance.__hash__ is None and instgen.VerifyResult.__hash__ is None


def test_pickle_of_a_file_not_named_as_an_instance_keeps_its_values(tmp_path):
    # Values no rule gives, in a file the name says nothing of: pickled by the arrays. (Weights
    # stay positive, as a file's must be to load.)
    inst = instgen.Instance([1.25, 0.5, 7], [0.1, -0.0, 123456.78])
    path = tmp_path / "mine.txt"
    inst.save(path, type="III")
    loaded = instgen.load(path)
    assert loaded == inst and same(loaded, inst)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert same(pickle.loads(pickle.dumps(loaded, protocol)), inst)
    # A generated instance pickles as how to draw it: small whatever its N.
    assert len(pickle.dumps(instgen.generate("IV", 3000, 5))) < 200


def test_copies_are_the_instance_itself():
    a = instgen.generate("III", 30, 1)
    assert copy.copy(a) is a and copy.deepcopy(a) is a  # nothing in it can change
    assert copy.deepcopy([a, a]) == [a, a]


@pytest.mark.parametrize("method", multiprocessing.get_all_start_methods())
def test_pool_returns_instances_under_every_start_method(method):
    ctx = multiprocessing.get_context(method)
    with ctx.Pool(2) as pool:
        got = pool.map(functools.partial(instgen.generate, "II", 25), [1, 2, 3])
        loaded = pool.apply(pickle.loads, (pickle.dumps(instgen.Instance([1, 2], [-0.0])),))
    assert got == [instgen.generate("II", 25, k) for k in (1, 2, 3)]
    assert same(loaded, instgen.Instance([1, 2], [-0.0]))


def test_verify_result_pickles(tmp_path):
    path = tmp_path / "IV_12_3.txt"
    instgen.generate("IV", 12, 3).save(path)
    with open(path, "ab") as f:
        f.write(b"1\r\n")
    r = instgen.verify(path)
    assert not r.ok
    back = pickle.loads(pickle.dumps(r))
    assert back == r and (back.ok, back.kind, back.message, back.line, back.copies) == (
        r.ok, r.kind, r.message, r.line, r.copies)


def test_instance_from_arrays_is_checked_as_a_file_is():
    ok = instgen.Instance(np.arange(3), [1, 2, 3], type="II", instance=4, seed=9)
    assert (ok.type, ok.n, ok.instance, ok.seed) == ("II", 3, 4, 9)
    assert ok.weights.dtype == np.float64 and not ok.weights.flags.writeable
    bad = [
        (([1.0], []), ValueError),                       # N below min_n
        (([1, 2, 3], [1, 2]), ValueError),              # N(N-1)/2 pair values
        (([1, 2], [1, 2]), ValueError),
        (([[1, 2]], [1]), ValueError),                   # not 1-dimensional
        (([1, 2], [[1]]), ValueError),
        (([1, np.nan], [1]), ValueError),                # not finite
        (([1, 2], [np.inf]), ValueError),
        (([1, 2], ["x"]), ValueError),
    ]
    for args, error in bad:
        with pytest.raises(error):
            instgen.Instance(*args)
    for kwargs in (dict(type="Z"), dict(instance=0), dict(instance=instgen.max_instance + 1), dict(seed=-1),
                   dict(seed=2**32)):
        with pytest.raises(ValueError):
            instgen.Instance([1, 2], [3], **kwargs)


def test_write_line_ends_compression_and_targets(tmp_path):
    inst = instgen.generate("II", 30, 2)
    crlf = text_of(inst)
    lf = text_of(inst, eol="lf")
    assert lf == crlf.replace(b"\r\n", b"\n") and crlf.count(b"\r\n") == 1 + 30 + 435
    # Type II's weight lines have two blanks before the field, the others three.
    assert crlf.split(b"\r\n")[1] == b"1  " + b" 2.39"
    assert text_of(inst, type="I").split(b"\r\n")[1] == b"1   " + b" 2.39"
    # By the suffix, or as asked; read back through load().
    for name, compress, magic in [("II_30_2.txt.gz", None, b"\x1f\x8b"), ("II_30_2.txt.zst", None, b"\x28\xb5\x2f\xfd"),
                                  ("II_30_2.txt", None, b"30\r\n"), ("II_30_2.txt", "gz", b"\x1f\x8b"),
                                  ("II_30_2.txt.gz", "none", b"30\r\n")]:
        path = tmp_path / name
        instgen.write(inst, path, compress=compress)
        assert path.read_bytes().startswith(magic), (name, compress)
        assert instgen.load(path) == inst
    assert gzip.decompress(text_of(inst, compress="gz")) == crlf
    # The weight gap comes from the type: given, or the instance's own.
    plain = instgen.Instance(inst.weights, inst.pairs)
    with pytest.raises(ValueError, match="type"):
        text_of(plain)
    assert text_of(plain, type="II") == crlf
    for kwargs in (dict(eol="crlf\n"), dict(compress="xz"), dict(type="Z")):
        with pytest.raises(ValueError):
            text_of(inst, **kwargs)
    # A suffix after .txt that looks like a compression this library has not is refused, not
    # written as plain text under that name; other names are plain.
    for name in ("II_30_2.txt.xz", "II_30_2.txt.bz2", "a.txt.gz.b", "II_30_2.txt.zst.old"):
        with pytest.raises(ValueError, match="not the suffix of a compression"):
            instgen.write(inst, tmp_path / name)
        assert not (tmp_path / name).exists()
        instgen.write(inst, tmp_path / name, compress="none")
        assert (tmp_path / name).read_bytes() == crlf
    for name in ("II_30_2.dat", "II_30_2", "II_30_2.txt2", "a.txt.d.txt", ".txt"):
        instgen.write(inst, tmp_path / name)
        assert (tmp_path / name).read_bytes() == crlf, name
    with pytest.raises(TypeError):
        instgen.write(inst, 42)
    with pytest.raises(TypeError):
        instgen.write("II_30_2.txt", tmp_path / "x.txt")


def test_write_refuses_what_no_field_holds_and_leaves_no_file(tmp_path):
    path = tmp_path / "big.txt"
    with pytest.raises(ValueError):
        instgen.Instance([1, 2], [2.0**64], type="I").save(path)
    assert not path.exists()
    assert text_of(instgen.Instance([1, 2], [-(2.0**63)], type="I")).endswith(b"-9223372036854775800.00\r\n")  # 17 digits
    with pytest.raises(FileNotFoundError) as e:
        instgen.generate("I", 5, 1).save(tmp_path / "no" / "I_5_1.txt")
    assert e.value.filename == str(tmp_path / "no" / "I_5_1.txt")

    # A file opened in text mode is refused before anything is written, as load() refuses one.
    text_file = tmp_path / "text.txt"
    for target in (io.StringIO(), open(text_file, "w"), open(text_file, "a")):
        with target, pytest.raises(TypeError, match=r"binary mode \('wb'\)"):
            instgen.generate("I", 5, 1).save(target)
    assert text_file.read_bytes() == b""

    class Full(io.RawIOBase):
        def write(self, b):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space"):
        instgen.write(instgen.generate("I", 200, 1), Full())


def test_write_to_a_path_replaces_the_file_whole(tmp_path):
    path = tmp_path / "I_40_1.txt"
    old, new = instgen.generate("I", 40, 1), instgen.generate("I", 40, 1, seed=7)
    old.save(path)
    os.chmod(path, 0o640)
    with open(path, "rb") as reader:
        mapped = mmap.mmap(reader.fileno(), 0, access=mmap.ACCESS_READ)
        new.save(path)
        # A reader of the old file keeps it whole: the new one took the name, the old was not
        # cut under it (which would end the reader by SIGBUS).
        assert mapped[:] == text_of(old)
        mapped.close()
    assert path.read_bytes() == text_of(new)
    assert os.stat(path).st_mode & 0o777 == 0o640  # its permissions carry over
    assert os.listdir(tmp_path) == ["I_40_1.txt"]  # and nothing is left beside it
    # A write that fails part way (here the file size limit) leaves the old file as it was.
    script = f"""
import resource, signal, sys, instgen
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))
try:
    instgen.generate("I", 400, 1).save({str(path)!r})
except OSError as e:
    sys.exit(e.errno)
"""
    done = subprocess.run([sys.executable, "-c", script], env=dict(os.environ))
    assert done.returncode == errno.EFBIG
    assert path.read_bytes() == text_of(new) and os.listdir(tmp_path) == ["I_40_1.txt"]


def test_load_sources(tmp_path, monkeypatch):
    inst = instgen.generate("III", 20, 3)
    data = text_of(inst)
    named = tmp_path / "III_20_3.txt"
    named.write_bytes(data)
    assert instgen.load(str(named)) == inst and instgen.load(os.fsencode(named)) == inst
    with open(named, "rb") as f:
        assert instgen.load(f) == inst  # its name tells the type and numbers
    anonymous = instgen.Instance(inst.weights, inst.pairs)
    for source in (data, bytearray(data), memoryview(data), io.BytesIO(data), text_of(inst, compress="zst"),
                   text_of(inst, compress="gz")):
        assert instgen.load(source) == anonymous
    # Names the file system holds as bytes that are no UTF-8.
    odd = os.path.join(os.fsencode(tmp_path), b"\xff\xfe.txt")
    with open(odd, "wb") as f:
        f.write(data)
    assert instgen.load(odd) == anonymous and instgen.load(os.fsdecode(odd)) == anonymous
    with pytest.raises(ValueError, match="embedded null byte"):
        instgen.load(str(named) + "\0x")
    with pytest.raises(TypeError, match="binary"):
        with open(named) as f:
            instgen.load(f)
    # "-" is the file of that name, and is named so.
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as e:
        instgen.load("-")
    assert e.value.filename == "-"
    (tmp_path / "-").write_bytes(data[:-10])
    with pytest.raises(instgen.LoadError) as le:
        instgen.load("-")
    assert str(le.value).startswith("-: ") and le.value.path == "-"
    (tmp_path / "-").write_bytes(data)
    assert instgen.load("-") == anonymous


class _Endless:
    """A binary stream that never ends: `head`, then `fill` over and over; counts what is taken."""

    def __init__(self, head: bytes, fill: bytes, readinto: bool):
        self.head, self.fill, self.taken = head, fill, 0
        if not readinto:
            self.readinto = None

    def _next(self, n: int) -> bytes:
        out = bytearray()
        while len(out) < n:
            at = self.taken + len(out)
            src = self.head[at:] if at < len(self.head) else self.fill
            out += src[: n - len(out)]
        self.taken += n
        return bytes(out)

    def read(self, n: int = -1) -> bytes:
        assert n > 0, "read whole: an endless stream never returns"
        return self._next(n)

    def readinto(self, buf) -> int:
        data = self._next(len(buf))
        buf[: len(data)] = data
        return len(data)


@pytest.mark.parametrize("readinto", [True, False])
def test_load_of_a_stream_reads_only_what_it_parses(readinto):
    inst = instgen.generate("II", 30, 2)
    anonymous = instgen.Instance(inst.weights, inst.pairs)
    data = text_of(inst)
    # A whole instance, then more forever (a second copy, noise): refused at its first line past
    # the instance, having read the loader's buffers ahead of its parsers (tens of MB, as by
    # path), not the endless rest.
    for fill, why in ((data, "unexpected line after the last pair line"), (b"\0" * 4096, "line too long")):
        s = _Endless(data, fill, readinto)
        with pytest.raises(instgen.LoadError, match=f"<file>: line 467: {why}"):
            instgen.load(s)
        assert s.taken < 256 << 20
    # Zeros from the start, as a decompressed bomb gives them: refused at once.
    s = _Endless(b"", b"\0" * 4096, readinto)
    with pytest.raises(instgen.LoadError, match="line 1"):
        instgen.load(s)
    assert s.taken < 8 << 20
    # A stream that ends where the instance does loads as the bytes would.
    assert instgen.load(io.BufferedReader(io.BytesIO(data))) == anonymous


def test_load_of_a_file_object_decompresses_and_names_it(tmp_path):
    inst = instgen.generate("I", 25, 3)
    for compress in ("gz", "zst"):
        if not dict((n, have) for n, _, have in instgen._core.compressions)[compress]:
            continue
        path = tmp_path / f"I_25_3.txt.{compress}"
        path.write_bytes(text_of(inst, compress=compress))
        with open(path, "rb") as f:
            assert instgen.load(f) == inst  # decompressed as read; its name gives type and numbers
    # gzip's own reader hands over the text itself.
    gz = tmp_path / "I_25_3.txt.gz"
    with gzip.open(gz, "rb") as f:
        assert instgen.load(f) == inst
    # A name whose N is not the header's is refused by it, as by path.
    wrong = tmp_path / "I_26_3.txt"
    wrong.write_bytes(text_of(inst))
    with open(wrong, "rb") as f, pytest.raises(instgen.LoadError, match="file name says 26"):
        instgen.load(f)


def test_load_of_a_stream_passes_its_errors_on():
    class Failing(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, buf):
            raise OSError(5, "Input/output error")

    with pytest.raises(OSError, match="Input/output error"):
        instgen.load(Failing())

    class Wrong:
        def read(self, n):
            return "text, not bytes"

    with pytest.raises(TypeError, match="binary"):
        instgen.load(Wrong())


def test_bytes_are_content_by_the_library_codecs_and_else_a_path(tmp_path, monkeypatch):
    # Every codec the library lists, not the ones this test knows of: a codec added to the
    # library is content to load() with no edit here or in the package.
    inst = instgen.generate("II", 15, 4)
    anonymous = instgen.Instance(inst.weights, inst.pairs)
    codecs = [(name, have) for name, suffix, have in instgen._core.compressions if suffix]
    assert codecs and all(have for name, have in codecs if name == "gz")  # gzip is never optional
    streams = {name: text_of(inst, compress=name) for name, have in codecs if have}
    for name, data in streams.items():
        assert instgen.load(data) == anonymous, name
        # Cut short, it is still content: the error says what is wrong with it, not that no
        # file has that name.
        with pytest.raises(instgen.LoadError, match="<bytes>"):
            instgen.load(data[:12])
    if "zst" in streams:
        # zstd skippable frames (magic 0x184D2A50 .. 0x184D2A5F) before the frame, as pzstd
        # writes them: content too.
        for nibble in (0x0, 0xF):
            skippable = bytes([0x50 + nibble, 0x2A, 0x4D, 0x18]) + (3).to_bytes(4, "little") + b"\0\0\0"
            assert instgen.load(skippable + streams["zst"]) == anonymous, nibble
    # Plain text by its header line; other bytes are a file's name.
    assert instgen.load(text_of(inst)) == anonymous
    monkeypatch.chdir(tmp_path)
    (tmp_path / "II_15_4.txt").write_bytes(text_of(inst))
    assert instgen.load(b"II_15_4.txt") == inst
    with pytest.raises(FileNotFoundError):
        instgen.load(b"\x1f\x8c")


def test_verify_a_folder_as_the_command_does(tmp_path):
    folder = tmp_path / "out"
    folder.mkdir()
    for t, k in (("I", 1), ("I", 2), ("IV", 1)):
        instgen.generate(t, 30, k).save(folder / f"{t}_30_{k}.txt")
    instgen.generate("IV", 30, 2).save(folder / "IV_30_2.txt.zst")
    broken = folder / "I_30_2.txt"
    broken.write_bytes(broken.read_bytes()[:-3])
    instgen.generate("II", 30, 1).save(folder / "II_30_1.txt")  # outside the selection
    os.mkfifo(folder / "IV_30_3.txt")  # never opened: nobody writes to it
    r = instgen.verify(folder, type=["I", "IV"], n=30, instance=range(1, 4))
    assert isinstance(r, instgen.FolderResult) and not r.ok and not r
    assert [os.path.basename(p) for p in r.results] == ["I_30_1.txt", "I_30_2.txt", "IV_30_1.txt", "IV_30_2.txt.zst"]
    assert [v.kind for v in r.results.values()] == ["ok", "truncated", "ok", "ok"]
    assert [os.path.basename(p) for p in r.missing] == ["I_30_3.txt"]
    assert [os.path.basename(p) for p in r.not_checked] == ["II_30_1.txt"]
    assert r.not_regular == [str(folder / "IV_30_3.txt")]
    assert r.counts == dict(ok=3, differs=0, truncated=1, repeated=0, unreadable=0, missing=1, not_regular=1)
    assert r.summary == r.message == "6 files: 3 OK, 1 truncated, 1 missing, 1 not a regular file"
    assert instgen.verify_folder(folder, type=["I", "IV"], n=30, instance=range(1, 4)) == r
    assert instgen.verify(folder, type="IV", n=30, instance=[2, 1]).ok
    assert pickle.loads(pickle.dumps(r)) == r
    if INSTGEN_BIN is not None:
        out = subprocess.run([INSTGEN_BIN, "verify", "--type", "I,IV", "--n", "30", "--instances", "1-3", str(folder)],
                             env=COMMAND_ENV, capture_output=True, text=True).stdout.splitlines()
        assert out[-1] == r.summary
    with pytest.raises(TypeError, match="one value"):
        instgen.verify(folder / "I_30_1.txt", instance=[1, 2])
    with pytest.raises(NotADirectoryError):
        instgen.verify_folder(folder / "I_30_1.txt")


def test_exact_verify_is_byte_for_byte(tmp_path):
    # The bytes the programs write (CR LF) pass; LF line ends, taken otherwise, differ at
    # line 1, as the command says with --exact.
    inst = instgen.generate("II", 30, 2)
    for eol in ("crlf", "lf"):
        (tmp_path / eol).mkdir()
        inst.save(tmp_path / eol / "II_30_2.txt.gz", eol=eol)
    for eol, message in (("crlf", "OK"), ("lf", 'differs at line 1: expected "30\\r\\n", found "30\\n"')):
        path = tmp_path / eol / "II_30_2.txt.gz"
        assert instgen.verify(path).ok and instgen.verify_file(path).ok
        for r in (instgen.verify(path, exact=True), instgen.verify_file(path, exact=True)):
            assert (r.ok, r.message, r.line) == (eol == "crlf", message, 30 + 435 + 2 if eol == "crlf" else 1)
        folder = instgen.verify_folder(tmp_path / eol, type="II", n=30, instance=2, exact=True)
        assert folder.ok == (eol == "crlf") and folder.results[str(path)].message == message
        if INSTGEN_BIN is not None:
            run = subprocess.run([INSTGEN_BIN, "verify", "--exact", "-t", "II", "-n", "30", "-i", "2", str(tmp_path / eol)],
                                 env=COMMAND_ENV, capture_output=True, text=True)
            assert run.stdout.splitlines() == [f"{path}: {message}", folder.summary]
    with pytest.raises(TypeError, match="bool"):
        instgen.verify_file(tmp_path / "lf" / "II_30_2.txt.gz", exact=1)


def test_verify_of_a_file_named_otherwise_and_of_minus(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    instgen.generate("I", 9, 1).save("-", type="I")
    assert instgen.verify("-", type="I", n=9, instance=1).ok
    with pytest.raises(ValueError, match="give type, n and instance"):
        instgen.verify("-")
    with pytest.raises(FileNotFoundError):
        instgen.verify("I_9_2.txt")


def test_to_scipy_sparse_keeps_every_pair():
    sparse = pytest.importorskip("scipy.sparse")
    inst = instgen.generate("III", 60, 1)  # type III: most pair values are 0
    assert np.count_nonzero(inst.pairs == 0) > 100
    for fmt in ("csr", "csc", "coo"):
        m = inst.to_scipy_sparse(fmt)
        assert m.format == fmt and m.shape == (60, 60) and m.dtype == np.float64
        assert m.nnz == 2 * inst.pairs.size  # zeros stored explicitly, the diagonal not
        np.testing.assert_array_equal(m.toarray(), inst.matrix())
    assert sparse.issparse(inst.to_scipy_sparse())
    assert inst.to_scipy_sparse().format == "csr"


def test_to_networkx_keeps_every_pair():
    pytest.importorskip("networkx")
    inst = instgen.generate("III", 40, 2)
    g = inst.to_networkx()
    assert g.number_of_nodes() == 40 and g.number_of_edges() == 40 * 39 // 2
    assert [g.nodes[i]["weight"] for i in range(40)] == inst.weights.tolist()
    m = inst.matrix()
    for i, j, w in g.edges(data="weight"):
        assert w == m[i, j]
    assert any(w == 0 for _, _, w in g.edges(data="weight"))


def test_out_of_range_numbers_are_value_errors_and_other_kinds_type_errors():
    for kwargs in (dict(n=2**70), dict(n=2**40), dict(n=-(2**70)), dict(instance=2**70),
                   dict(instance=instgen.max_instance + 1), dict(seed=2**70)):
        args = {"type": "I", "n": 10, "instance": 1, **kwargs}
        with pytest.raises(ValueError):
            instgen.generate(**args)
    assert instgen.generate("IV", 2, instgen.max_instance).instance == instgen.max_instance
    for args in (("I", "3000", 1), ("I", 3000.0, 1), ("I", 30, True), (1, 30, 1)):
        with pytest.raises(TypeError):
            instgen.generate(*args)
    assert instgen.generate("I", np.int64(5), np.int32(2)) == instgen.generate("I", 5, 2)
    with pytest.raises(ValueError):
        instgen.verify("I_30_1.txt", n=2**70)


@pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="a sanitizer's runtime reserves memory of its own")
def test_out_of_memory_says_how_much_was_needed():
    # In a child whose address space is limited to 1 GB: N = 99999 needs 40 GB.
    code = ("import resource, instgen\n"
            "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
            "try:\n    instgen.generate('I', 99999, 1)\nexcept MemoryError as e:\n    print(e)\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert "out of memory" in out and "40.0 GB" in out and "39999600000 bytes" in out, out


PUBLIC_FUNCTIONS = [instgen.generate, instgen.load, instgen.write, instgen.verify, instgen.verify_file,
                    instgen.verify_folder, instgen.files, instgen.stats,
                    instgen.Instance, instgen.Instance.save, instgen.Instance.matrix, instgen.Instance.stats,
                    instgen.Instance.to_scipy_sparse, instgen.Instance.to_networkx]


@pytest.mark.parametrize("fn", PUBLIC_FUNCTIONS, ids=lambda f: f.__qualname__)
def test_every_public_function_has_a_signature_and_public_names(fn):
    sig = inspect.signature(fn)
    assert all(p.annotation is not inspect.Parameter.empty for p in sig.parameters.values() if p.name != "self")
    assert fn.__module__ == "instgen" and "_core" not in fn.__qualname__


def test_help_shows_public_names():
    text = pydoc.render_doc(instgen, renderer=pydoc.plaintext)
    assert "class Instance" in text and "instgen._core" not in text.replace("instgen._core\n", "")
    for cls in (instgen.Instance, instgen.VerifyResult, instgen.LoadError, instgen.FolderResult, instgen.FileInfo,
                instgen.Stats):
        assert (cls.__module__, cls.__qualname__) == ("instgen", cls.__name__)
        assert "_core" not in pydoc.render_doc(cls, renderer=pydoc.plaintext).splitlines()[0]


def test_module_docstring_examples_pass():
    failed, attempted = doctest.testmod(instgen, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert attempted >= 10 and failed == 0


EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "typed_example.py")


def test_typed_example_runs(tmp_path):
    subprocess.run([sys.executable, EXAMPLE], check=True, cwd=tmp_path, stdout=subprocess.DEVNULL)


def mypy_strict(tmp_path, program, stubs=None):
    try:
        import mypy.api
    except ImportError:
        pytest.skip("mypy is not installed")
    package_dir = os.path.dirname(os.path.dirname(instgen.__file__))
    cache = tmp_path / ("cache" if stubs is None else "cache-stubs")
    args = ["--strict", "--cache-dir", str(cache), "--python-executable", sys.executable, program]
    path = [] if stubs is None else [str(stubs)]
    # A package outside site-packages (the build tree) is checked from its sources too.
    if not any(os.path.samefile(package_dir, p) for p in sys.path if p and os.path.isdir(p) and "-packages" in p):
        path.append(package_dir)
    if path:
        os.environ["MYPYPATH"] = os.pathsep.join(path)
    try:
        out, err, status = mypy.api.run(args)
    finally:
        os.environ.pop("MYPYPATH", None)
    return out + err, status


def test_typed_example_passes_mypy_strict(tmp_path):
    report, status = mypy_strict(tmp_path, EXAMPLE)
    assert status == 0, report


def test_verify_results_are_typed_without_narrowing(tmp_path):
    program = tmp_path / "narrow.py"
    program.write_text(
        "import instgen\n"
        "reveal_type(instgen.verify_file('I_5_1.txt', exact=True))\n"
        "reveal_type(instgen.verify_folder('out'))\n"
        "reveal_type(instgen.verify('out'))\n"
        "folder: instgen.FolderResult = instgen.verify_file('I_5_1.txt')\n"
    )
    report, status = mypy_strict(tmp_path, str(program))
    revealed = [line.split("Revealed type is ", 1)[1] for line in report.splitlines() if "Revealed type is" in line]
    # (each class as defined in a part of the package)
    assert [re.sub(r"instgen\._\w+\.", "instgen.", r) for r in revealed] == [
        '"instgen.VerifyResult"', '"instgen.FolderResult"', '"Union[instgen.VerifyResult, instgen.FolderResult]"'
    ], report
    # The one error: a file's verdict is no folder's.
    assert status == 1 and "narrow.py:5: error: Incompatible types in assignment" in report, report


def test_conversions_are_typed_as_the_libraries_stubs_allow(tmp_path):
    program = tmp_path / "convert.py"
    program.write_text(
        "import instgen\n"
        "inst = instgen.generate('I', 5, 1)\n"
        "reveal_type(inst.to_scipy_sparse())\n"
        "reveal_type(inst.to_scipy_sparse('coo'))\n"
        "reveal_type(inst.to_networkx())\n"
    )
    # Stubs as those of networkx and scipy declare these classes.
    stubs = tmp_path / "stubs"
    (stubs / "networkx").mkdir(parents=True)
    (stubs / "networkx" / "__init__.pyi").write_text(
        "from typing import Generic, TypeVar\nN = TypeVar('N')\nclass Graph(Generic[N]): ...\n"
    )
    (stubs / "scipy" / "sparse").mkdir(parents=True)
    (stubs / "scipy" / "__init__.pyi").write_text("")
    (stubs / "scipy" / "sparse" / "__init__.pyi").write_text("class spmatrix: ...\nclass csr_matrix(spmatrix): ...\n")
    report, status = mypy_strict(tmp_path, str(program), stubs)
    revealed = [line.split("Revealed type is ", 1)[1] for line in report.splitlines() if "Revealed type is" in line]
    assert status == 0 and revealed == [
        '"scipy.sparse.csr_matrix"', '"scipy.sparse.spmatrix"', '"networkx.Graph[builtins.int]"'
    ], report


@pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="the module would need the sanitizer runtime the command must not get")
def test_python_m_instgen_is_the_command(tmp_path):
    try:
        instgen._command.path()
    except FileNotFoundError:
        pytest.skip("this install has no packaged command")
    env = dict(os.environ)
    run = subprocess.run([sys.executable, "-m", "instgen", "--version"], env=env, capture_output=True, text=True)
    assert run.returncode == 0 and instgen.__version__ in run.stdout
    run = subprocess.run([sys.executable, "-m", "instgen", "generate", "--no-progress", "-t", "IV", "-n", "12", "-i",
                          "2", "-o", str(tmp_path)], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert instgen.load(tmp_path / "IV_12_2.txt") == instgen.generate("IV", 12, 2)
    bad = subprocess.run([sys.executable, "-m", "instgen", "no-such-command"], env=env, capture_output=True)
    assert bad.returncode != 0 and bad.stderr


DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")


@pytest.mark.skipif(not os.path.exists(DOCS), reason="no docs/python.md beside the tests")
def test_python_page_examples_pass(tmp_path, monkeypatch):
    pytest.importorskip("scipy")
    monkeypatch.chdir(tmp_path)
    with open(DOCS, encoding="utf-8") as f:
        text = f.read()
    blocks = [b.split("```", 1)[0] for b in text.split("```python\n")[1:]]
    assert blocks
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for k, block in enumerate(blocks):
        test = doctest.DocTestParser().get_doctest(block, {}, f"docs/python.md block {k}", DOCS, 0)
        runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_build_backend_asks_for_cmake_and_pybind11_only_when_missing(tmp_path, monkeypatch):
    backend_dir = os.path.join(os.path.dirname(__file__), "..", "build_backend")
    monkeypatch.syspath_prepend(backend_dir)
    backend = pytest.importorskip("instgen_build")
    monkeypatch.setattr(backend, "_pybind11_ok", lambda: True)
    fake = tmp_path / "cmake"
    for version, wanted in (("3.25.1", []), ("3.31.0", []), ("3.24.4", ["cmake>=3.25"]), ("4.0.0", [])):
        fake.write_text(f"#!/bin/sh\necho 'cmake version {version}'\n")
        fake.chmod(0o755)
        monkeypatch.setenv("PATH", str(tmp_path))
        assert backend._missing() == wanted, version
    monkeypatch.setenv("PATH", str(tmp_path / "none"))
    assert backend._missing() == ["cmake>=3.25"]
    monkeypatch.setattr(backend, "_pybind11_ok", lambda: False)
    assert backend._missing() == ["cmake>=3.25", "pybind11>=2.6"]
