"""Every public function and method of instgen, used as a typed program would use them.

Checked with `mypy --strict` in the tests, and run by them: it writes into a temporary folder.
"""

import copy
import io
import os
import pickle
import tempfile

import numpy as np
import numpy.typing as npt

import instgen


def main() -> None:
    inst: instgen.Instance = instgen.generate("II", 40, 2, seed=7, values="file")
    exact = instgen.generate("II", 40, 2, seed=7, values="exact")
    weights: npt.NDArray[np.float64] = inst.weights
    pairs: npt.NDArray[np.float64] = inst.pairs
    m: npt.NDArray[np.float64] = inst.matrix()
    assert m.shape == (inst.n, inst.n) and weights.size == inst.n
    kind: str | None = inst.type
    number: int | None = inst.instance
    seed: int | None = inst.seed
    assert (kind, number, seed) == ("II", 2, 7)

    same = instgen.Instance(weights, pairs, type="II", instance=2, seed=7)
    assert same == inst and same != exact
    assert pickle.loads(pickle.dumps(inst)) == copy.copy(inst) == copy.deepcopy(inst)

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, instgen.files()[0].name.replace("3000", "40_2_s7").replace("_1.txt", ".txt"))
        instgen.write(inst, path, eol="lf")
        exact.save(path + ".gz", compress="gz")
        loaded = instgen.load(path)
        assert loaded == instgen.load(open(path, "rb")) == instgen.load(os.fsencode(path))
        result = instgen.verify(path, type="II", n=40, instance=2, seed=7, threads=1)
        assert result.ok and result.message == "OK"
        if isinstance(result, instgen.VerifyResult):  # a file's verdict, not a folder's
            print(result.kind, result.line, result.copies)
        report = instgen.verify(folder)
        if isinstance(report, instgen.FolderResult):
            print(report.summary, report.counts["missing"], len(report.results), report.not_checked)
        # The same, typed without narrowing; exact=True: CR LF required, as the programs write.
        lf: instgen.VerifyResult = instgen.verify_file(path, type="II", n=40, instance=2, seed=7, exact=True)
        assert not lf.ok and lf.line == 1
        every: instgen.FolderResult = instgen.verify_folder(folder, type="II", n=40, instance=2, exact=True)
        print(every.summary, every.not_regular)
        buffer = io.BytesIO()
        inst.save(buffer, type="II")
        assert instgen.load(buffer.getvalue()) == instgen.Instance(weights, pairs)
    try:
        instgen.load(b"3\n1 1.00\n")
    except instgen.LoadError as e:
        print(e.path, e.line)

    info: instgen.FileInfo = instgen.files()[0]
    print(info.name, info.type, info.n, info.instance, info.lines, info.bytes, info.sha256)
    print(instgen.min_n, instgen.max_n, instgen.max_instance, instgen.__version__)
    print(inst.to_scipy_sparse(format="csr").nnz, inst.to_networkx().number_of_edges())

    figures: instgen.Stats = inst.stats()
    mean: float = figures.pair_mean
    zeros: int = figures.zero
    assert figures == instgen.stats("II", 40, 2, seed=7) and figures.n == inst.n
    print(mean, zeros, figures.weight_sum, figures.pair_std)


if __name__ == "__main__":
    main()
