"""The fits from Python give the programs' numbers: decayfit --batch's lines, also from
threads."""
import concurrent.futures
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


@pytest.mark.parametrize("name,kwargs,args", CASES)
def test_fit_decay_gives_decayfits_lines(name, kwargs, args):
    code, out = run("decayfit", "--batch", EXAMPLES / name, *args)
    decays = fpk.read_decays(EXAMPLES / name)
    results = [fpk.fit_decay(d, **kwargs) for d in decays]
    assert [r.result_line for r in results] == out.splitlines()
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
