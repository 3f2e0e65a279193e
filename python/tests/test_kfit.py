"""The kinetic fit from Python gives multifit --batch's rows for acquire's demo series on the
simulated lab, also from threads; bad options and degenerate classes say so."""
import concurrent.futures
import csv
import math
import os
import re
import subprocess
import sys

import pytest

import fpk
from conftest import BIN, SOURCE, run
from test_fits import cell

WINDOW = (90, 110, 285, 300)


@pytest.fixture(scope="module")
def series(tmp_path_factory):
    """The demo series measured on the simulated lab, as make demo measures it."""
    d = tmp_path_factory.mktemp("series")
    script = 'source "%s/scripts/labseries.sh" && lab_series "%s" "%s"' % (SOURCE, d, BIN)
    subprocess.run(["bash", "-c", script], check=True, env={**os.environ, "LD_PRELOAD": ""})
    return d


def rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [{k: cell(v) for k, v in row.items()} for row in csv.DictReader(f)]


def same(row):
    return {k: None if v == "" else v for k, v in row.items()}


@pytest.mark.parametrize("args,kwargs", [
    ([], {}),
    (["--do", "efit,kfit,ug,kfit"], dict(steps=("efit", "kfit", "ug", "kfit"))),
    (["--bg", "per-curve"], dict(bg="per-curve")),
])
def test_kfit_gives_multifits_rows(series, args, kwargs):
    code, _ = run("multifit", "--batch", "series.dec", "--window", "90,110,285,300", *args,
                  "--csv", "classes.csv", "--csv-curves", "curves.csv", cwd=series)
    decays = fpk.read_decays(series / "series.dec")
    for d in decays:
        d.file = "series.dec"
    r = fpk.kfit(decays, window=WINDOW, **kwargs)
    assert code == (0 if all(o == "converged" for o in r.outcomes) else 1)
    assert rows(series / "classes.csv") == [same(r.row)]
    assert rows(series / "curves.csv") == [same(c) for c in r.curves]
    assert list(r.row) == list(fpk.CLASS_FIT_COLUMNS) and list(r.curves[0]) == list(fpk.CURVE_FIT_COLUMNS)
    assert r.converged and r.status == "converged" and len(r.curves) == 6
    for k, name in enumerate(fpk.RATES):
        if name in r.free:
            assert r.errors[name] == pytest.approx(math.sqrt(r.covariance[k, k]), rel=1e-15)
            assert r.correlation[k, k] == pytest.approx(1, rel=1e-15)
        else:
            assert math.isnan(r.errors[name]) and math.isnan(r.correlation[k, k])


def test_threads_fit_the_same_classes(series):
    decays = fpk.read_decays(series / "series.dec")
    serial = fpk.kfit(decays, window=WINDOW)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: fpk.kfit(decays, window=WINDOW), range(8)))
    for r in results:
        assert (r.row, r.curves) == (serial.row, serial.curves)


def test_start_point_and_options(series, scratch):
    decays = fpk.read_decays(series / "series.dec")
    r = fpk.kfit(decays, start={"k1": "2e-11", "k3": 70}, free=["a0", "k1", "K23", "k3", "I12"], steps="kfit")
    assert r.outcomes == ["converged"] and r.free == ["a0", "k1", "K23", "k3"]
    open("bad.pkt", "w").write("x" * 5000)
    for kwargs in (dict(start={"k9": 1}), dict(start={"k3": 1e6}), dict(free=["w1"]), dict(steps=["fit"]),
                   dict(steps=[]), dict(window=(110, 90, 285, 300)), dict(window=(1, 2, 3, 4)),
                   dict(bg="flat"), dict(start_file="missing.pkt"), dict(start_file="bad.pkt")):
        with pytest.raises(ValueError):
            fpk.kfit(decays, **kwargs)
    with pytest.raises(ValueError, match="layout"):
        fpk.kfit(decays + [fpk.Decay(100)])


def test_classes_that_prove_nothing_and_overfull_ones(series):
    decays = fpk.read_decays(series / "series.dec")
    one = fpk.kfit(decays[:1], steps="kfit")
    assert not one.converged and one.status != "converged"
    full = fpk.kfit(decays * 12, window=WINDOW, steps="efit")
    assert len(full.curves) == 69 and full.left_out == 72 - 69 and full.status == "no kFit"


def test_example_script(series):
    """examples/python_rates.py fits the series and draws the rates, or says why it cannot."""
    p = subprocess.run([sys.executable, str(SOURCE / "examples" / "python_rates.py"), str(series / "series.dec"),
                        str(series / "rates.png")], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    assert "kFit: converged" in p.stdout and p.stdout.count(" converged\n") == 6
    assert "picture: " in p.stdout or "matplotlib is not installed" in p.stdout


def test_the_demo_rates_are_determined_and_the_picture_stays_beside_the_series(series, tmp_path):
    """Every decay's two rates come with errors below their values (decayfit --batch as make demo
    runs it, and the example script); without a name the picture goes beside the series file,
    not into the current folder."""
    for line in (series / "fits.txt").read_text().splitlines():
        values = [v for v in line.split()[3:] if "(" in v]
        for w in values[1:4:2]:
            value, err = w.rstrip(")").split("(")
            assert int(err) < float(value) * 10 ** (len(value.split(".")[1]) if "." in value else 0), line
    p = subprocess.run([sys.executable, str(SOURCE / "examples" / "python_rates.py"), str(series / "series.dec")],
                       capture_output=True, text=True, cwd=tmp_path)
    assert p.returncode == 0, p.stderr
    rates = re.findall(r"w[12] +([0-9.]+)\(([0-9.]+)\)/s", p.stdout)
    assert len(rates) == 12 and all(float(e) < float(v) for v, e in rates), p.stdout
    assert list(tmp_path.iterdir()) == []
    if "picture: " in p.stdout:
        assert "picture: %s" % (series / "rates.png") in p.stdout and (series / "rates.png").exists()


def test_tables_read_by_a_data_frame_library_without_help(series):
    """pandas reads multifit's and decayfit's CSV with no options: numbers as numbers."""
    pandas = pytest.importorskip("pandas")
    run("multifit", "--batch", "series.dec", "--window", "90,110,285,300", "--csv", "c.csv",
        "--csv-curves", "k.csv", cwd=series)
    run("decayfit", "--batch", "series.dec", "--csv", "d.csv", cwd=series)
    classes, curves, decays = (pandas.read_csv(series / n) for n in ("c.csv", "k.csv", "d.csv"))
    assert len(classes) == 1 and len(curves) == 6 and len(decays) == 6
    for df, numeric in ((classes, ["k1_cm3_per_s", "k1_err_cm3_per_s", "chi2", "dof"]),
                        (curves, ["cReakt_per_cm3", "w1_per_s", "kFit_w1_per_s", "MR"]),
                        (decays, ["p_mbar", "w1_per_s", "chi2"])):
        for column in numeric:
            assert pandas.api.types.is_numeric_dtype(df[column]), column
    r = fpk.kfit(fpk.read_decays(series / "series.dec"), window=WINDOW)
    # pandas' default parser may miss the last bit; float_precision="round_trip" reads the exact one.
    assert classes["k1_cm3_per_s"][0] == pytest.approx(r.values["k1"], rel=1e-15)
    exact = pandas.read_csv(series / "c.csv", float_precision="round_trip")
    assert exact["k1_cm3_per_s"][0] == r.values["k1"]
