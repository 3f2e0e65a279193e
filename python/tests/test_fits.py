"""The fits from Python give the programs' numbers: decayfit --batch's lines, also from
threads."""
import concurrent.futures
import csv
import math

import pytest

import fpk
from conftest import EXAMPLES, run

CASES = [
    ("sample.dec", {}, []),
    ("short_sweeps.dec", dict(start={"w1": 1000, "I1": 50000}, free=["I1", "w1", "ug"], window=(0.01, 4)),
     ["--start", "50000,1000,0,10,0,3,0", "--free", "I1,w1,ug", "--window", "0.01,4"]),
    ("short_sweeps.dec", dict(start=[50000, 700, 20000, 2500, 0, 3, 0], free=["I1", "w1", "I2", "w2", "ug"],
                              window=("0.005", "4")),
     ["--start", "50000,700,20000,2500,0,3,0", "--free", "I1,w1,I2,w2,ug", "--window", "0.005,4"]),
]


def cell(text):
    """A CSV cell as the Python value it stands for."""
    if text == "":
        return None
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


@pytest.mark.parametrize("name,kwargs,args", CASES)
def test_fit_decay_gives_decayfits_lines_and_rows(name, kwargs, args, scratch):
    code, out = run("decayfit", "--batch", EXAMPLES / name, *args, "--csv", "fits.csv")
    decays = fpk.read_decays(EXAMPLES / name)
    results = [fpk.fit_decay(d, **kwargs) for d in decays]
    assert [r.result_line for r in results] == out.splitlines()
    with open("fits.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert list(rows[0].keys()) == list(fpk.DECAY_FIT_COLUMNS)
    # An empty text and a missing value are one empty cell.
    assert [{k: cell(v) for k, v in row.items()} for row in rows] == [
        {k: None if v == "" else v for k, v in r.row.items()} for r in results]
    assert code == (0 if all(r.converged for r in results) else 1)
    for r in results:
        if not r.converged:
            assert math.isnan(r.chi2)
            continue
        assert r.status == "converged"
        assert r.dof == r.last_bin - r.first_bin + 1 - len(r.free)
        for j, name_ in enumerate(fpk.PARAMS):
            if name_ in r.free:
                assert r.errors[name_] == pytest.approx(math.sqrt(r.covariance[j, j]), rel=1e-15)
            else:
                assert math.isnan(r.errors[name_]) and not r.covariance[j].any()


def test_fit_options_are_checked():
    d = fpk.read_decays(EXAMPLES / "sample.dec")[0]
    for kwargs in (dict(start={"k9": 1}), dict(start=[1, 2, 3]), dict(free=["w9"]), dict(window=(5, 2))):
        with pytest.raises(ValueError):
            fpk.fit_decay(d, **kwargs)
    r = fpk.fit_decay(d, window=(1000, 1001))
    assert not r.converged and r.status == "Fitfenster enthält höchstens einen Bin"


def test_threads_fit_the_same_bits():
    decays = fpk.read_decays(EXAMPLES / "short_sweeps.dec") * 8
    serial = [fpk.fit_decay(d) for d in decays]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        parallel = list(pool.map(fpk.fit_decay, decays))
    for a, b in zip(serial, parallel):
        assert (a.result_line, a.chi2, a.values, a.status) == (b.result_line, b.chi2, b.values, b.status)
        assert (a.covariance == b.covariance).all() or not a.converged


def test_fit_table():
    pytest.importorskip("pandas")
    decays = fpk.read_decays(EXAMPLES / "sample.dec")
    df = fpk.fit_table([fpk.fit_decay(d) for d in decays])
    assert list(df.columns) == list(fpk.DECAY_FIT_COLUMNS) and len(df) == 8
    assert df["w1_per_s"].iloc[0] == fpk.fit_decay(decays[0]).values["w1"]
