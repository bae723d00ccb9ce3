"""An instance's figures: the same from generate(), from load() of its file and from the
instgen command, and numpy's on the same arrays."""

import csv
import io
import json
import subprocess

import numpy as np
import pytest

import instgen
from test_instgen import COMMAND_ENV, INSTGEN_BIN, TYPES, needs_command

# The exact figures in hundredths, numpy's means and deviations within rounding.
EXACT = ["weight_sum", "weight_min", "weight_max", "pair_sum", "pair_min", "pair_max", "pair_count", "negative",
         "zero", "positive"]


def numpy_figures(inst):
    w, p = inst.weights, inst.pairs
    return {
        "n": inst.n, "weight_sum": round(w.sum(), 2), "weight_min": w.min(), "weight_max": w.max(),
        "weight_mean": w.mean(), "weight_std": w.std(), "pair_count": len(p), "pair_sum": round(p.sum(), 2),
        "pair_min": p.min(), "pair_max": p.max(), "pair_mean": p.mean(), "pair_std": p.std(),
        "negative": int((p < 0).sum()), "zero": int((p == 0).sum()), "positive": int((p > 0).sum()),
    }


def agree_with_numpy(s, inst):
    want = numpy_figures(inst)
    for field in EXACT:
        assert getattr(s, field) == want[field], field
    for field in ("weight_mean", "weight_std", "pair_mean", "pair_std"):
        assert getattr(s, field) == pytest.approx(want[field], rel=1e-12, abs=1e-12), field


@pytest.mark.parametrize("t", TYPES)
def test_generated_loaded_and_drawn_figures_are_the_same_and_numpys(tmp_path, t):
    inst = instgen.generate(t, 301, 3, seed=11)
    path = tmp_path / instgen._core.file_name(t, 301, 3, 11, "none")
    inst.save(path)
    s = inst.stats()
    assert s == instgen.load(path).stats() == instgen.stats(t, 301, 3, seed=11)
    assert s.n == 301 and s.pair_count == 301 * 300 // 2
    agree_with_numpy(s, inst)


@needs_command
def test_the_commands_csv_of_I_3000_1_is_numpys_on_the_file(tmp_path):
    inst = instgen.generate("I", 3000, 1)
    inst.save(tmp_path / "I_3000_1.txt")
    loaded = instgen.load(tmp_path / "I_3000_1.txt")
    out = subprocess.run([INSTGEN_BIN, "stats", "--format", "csv", str(tmp_path / "I_3000_1.txt")], check=True,
                         capture_output=True, text=True, env=COMMAND_ENV).stdout
    (row,) = list(csv.DictReader(io.StringIO(out)))
    want = numpy_figures(loaded)
    assert int(row["N"]) == want["n"]
    for key in ("weight_sum", "weight_min", "weight_max", "pair_min", "pair_max"):
        assert float(row[key]) == want[key], key
    for key in ("negative", "zero", "positive"):
        assert int(row[key]) == want[key], key
    # Printed with six decimals.
    for key in ("weight_mean", "pair_mean", "pair_std"):
        assert float(row[key]) == pytest.approx(want[key], abs=5e-7), key


@needs_command
def test_the_commands_json_rows_are_the_modules_figures():
    out = subprocess.run([INSTGEN_BIN, "stats", "--format", "json", "-t", "II,IV", "-n", "20,31", "-i", "2"],
                         check=True, capture_output=True, text=True, env=COMMAND_ENV).stdout
    rows = json.loads(out)
    assert [r["name"] for r in rows] == ["II_20_2.txt", "II_31_2.txt", "IV_20_2.txt", "IV_31_2.txt"]
    for r in rows:
        t, n = r["name"].split("_")[:2]
        s = instgen.stats(t, int(n), 2)
        assert r["N"] == s.n
        for key in ("weight_sum", "weight_min", "weight_max", "pair_min", "pair_max", "negative", "zero", "positive"):
            assert r[key] == getattr(s, key), key
        for key in ("weight_mean", "pair_mean", "pair_std"):
            assert r[key] == round(getattr(s, key), 6), key


def test_values_no_file_holds_are_refused():
    with pytest.raises(ValueError, match="not a number with two decimals"):
        instgen.generate("I", 20, 1, values="exact").stats()
    with pytest.raises(ValueError, match="pair value of items 1 and 3 is 0.125"):
        instgen.Instance([1, 1, 1], [0.5, 0.125, 1]).stats()
    s = instgen.Instance([1, 2, 3], [-0.0, 0.0, -1.5]).stats()
    assert (s.negative, s.zero, s.positive, s.pair_sum, s.pair_min, s.pair_mean) == (1, 2, 0, -1.5, -1.5, -0.5)
    with pytest.raises(ValueError):
        instgen.stats("Z", 10, 1)
    with pytest.raises(ValueError):
        instgen.stats("I", 1, 1)
