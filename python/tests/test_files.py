"""Decay files from Python: every field as the file holds it, writing and reading back, and
the errors of missing, foreign and damaged files."""
import os
import threading

import numpy as np
import pytest

import fpk
from conftest import EXAMPLES


def parse_decays(path):
    """A plain reading of the file's text, independent of the suite's reader."""
    lines = open(path, encoding="utf-8", newline="").read().split("\r\n")
    start = lines.index("ANFANG DER UEBERTRAGUNG")
    per_record, raw = (int(x) for x in lines[start + 1].split()[:2])
    body = lines[start + 3:]
    out = []
    while len(body) >= per_record and body[0].strip():
        rec, body = body[:per_record], body[per_record:]
        disk, mr = (int(x) for x in rec[0].split())
        counts = [float(x) for line in rec[4:per_record - 8] for x in line.split()]
        t1, t2 = rec[per_record - 8].split(), rec[per_record - 7].split()
        gases = [rec[per_record - 6 + i] for i in range(5)]
        out.append(dict(disk=disk, MR=mr, dwell_us=float(rec[1]), sweeps=int(rec[2]), bg=float(rec[3]),
                        counts=counts, t1=[float(x) for x in t1], t2=[float(x) for x in t2],
                        gases=[(float(g.split()[0]), " ".join(g.split()[1:])) for g in gases], raw=raw))
    return out


@pytest.mark.parametrize("name", ["sample.dec", "short_sweeps.dec"])
def test_every_field_as_the_text_holds_it(name):
    text = parse_decays(EXAMPLES / name)
    decays = fpk.read_decays(EXAMPLES / name)
    assert len(decays) == len(text) > 0
    f32 = np.float32
    for d, t in zip(decays, text):
        assert (d.disk, d.MR, d.sweeps, d.raw_channels) == (t["disk"], t["MR"], t["sweeps"], t["raw"])
        # 32-bit fields read as the shortest decimal of their float.
        assert f32(d.dwell_s) == f32(t["dwell_us"] * 1e-6) and d.dwell_s == float(repr(f32(d.dwell_s)))
        assert d.bgRate_counts_per_s == t["bg"]
        assert d.n_channels == len(t["counts"]) == len(d.signal) == len(d.weight) == len(d.t_end_s)
        np.testing.assert_array_equal(d.signal, np.array([c / t["sweeps"] for c in t["counts"]], dtype=f32))
        assert np.all(d.weight > 0)
        assert (d.flash_energy_J, d.flash_freq_per_s) == (t["t1"][0], t["t1"][1])
        assert d.flow_ccm_per_min == (t["t1"][2] if len(t["t1"]) > 2 else 10000.0)
        assert (d.p_mbar, d.T_K) == (t["t2"][0], t["t2"][1])
        assert d.start_time_h == (t["t2"][2] if len(t["t2"]) > 2 else 0.0)
        fields = ["Inert", "OHq", "Reakt", "Scav", "Reakt3"]
        for field, (c, gas) in zip(fields, t["gases"]):
            assert getattr(d, "c%s_per_cm3" % field) == c
            assert getattr(d, "gas" + field) == gas
        # Channels lie end to end from the first raw channel's end on, in seconds.
        np.testing.assert_array_equal(d.t_start_s[1:], d.t_end_s[:-1])
        assert d.t_start_s[0] == pytest.approx(d.dwell_s, rel=1e-12)
        assert d.t_end_s[-1] == pytest.approx(d.raw_channels * d.dwell_s, rel=1e-12)


def test_written_decays_read_back_as_they_were(scratch):
    decays = fpk.read_decays(EXAMPLES / "sample.dec")
    changed = decays[2].copy()
    changed.MR = 42
    changed.signal = changed.signal * 2
    new = fpk.Decay(decays[0].raw_channels)
    new.disk, new.MR, new.sweeps, new.dwell_s = 3, 9, 10, decays[0].dwell_s
    new.gasReakt, new.cReakt_per_cm3 = "Benzol", 2.5e12
    fpk.append_decays("out.dec", decays + [changed, new])
    back = fpk.read_decays("out.dec")
    assert [d.MR for d in back] == [d.MR for d in decays] + [42, 9]
    for a, b in zip(decays, back):
        for field in fpk.TABLE_COLUMNS:
            assert getattr(a, field) == getattr(b, field), field
        np.testing.assert_array_equal(a.signal, b.signal)
        np.testing.assert_array_equal(a.weight, b.weight)
    # The file's text is the example's: the same writer wrote both.
    assert open("out.dec", "rb").read().startswith(open(EXAMPLES / "sample.dec", "rb").read())
    assert back[-1].gasReakt == "Benzol" and back[-1].cReakt_per_cm3 == 2.5e12
    np.testing.assert_array_equal(back[-2].signal, np.round(decays[2].signal * 2 * decays[2].sweeps) / decays[2].sweeps)


def test_refused_writes_raise_and_leave_the_target_alone(scratch):
    d = fpk.read_decays(EXAMPLES / "sample.dec")[0]
    os.mkfifo("fifo.dec")
    done = []
    t = threading.Thread(target=lambda: done.append(pytest.raises(fpk.FileError, fpk.append_decays, "fifo.dec", [d])))
    t.start()
    t.join(10)
    assert done, "the writer waited on a FIFO"
    fpk.append_decays("short.dec", fpk.read_decays(EXAMPLES / "short_sweeps.dec")[:1])
    other = fpk.Decay(100)
    with pytest.raises(fpk.FileError, match="short.dec"):
        fpk.append_decays("short.dec", [other])
    assert len(fpk.read_decays("short.dec")) == 1
    with pytest.raises(fpk.FileError):
        fpk.append_decays("no/such/folder/x.dec", [d])
    with pytest.raises(TypeError):
        fpk.append_decays("x.dec", ["not a decay"])
    with pytest.raises(ValueError):
        d.signal = np.zeros(3)


def test_unreadable_and_damaged_files(scratch):
    with pytest.raises(fpk.FileError, match="missing.dec not found"):
        fpk.read_decays("missing.dec")
    os.mkfifo("fifo.dec")
    with pytest.raises(fpk.FileError):
        fpk.read_decays("fifo.dec")
    open("text.dec", "w").write("nothing here\r\n")
    with pytest.raises(fpk.FormatError, match="falsches Format: kein ANFANG DER UEBERTRAGUNG") as e:
        fpk.read_decays("text.dec")
    assert e.value.decays == [] and e.value.position is None
    # A file cut inside its fourth decay: three decays come with the reader's message.
    text = open(EXAMPLES / "sample.dec", "rb").read()
    lines = text.split(b"\r\n")
    open("torn.dec", "wb").write(b"\r\n".join(lines[:3 + 3 * 23 + 8]) + b"\r\n 12x")
    with pytest.raises(fpk.FormatError, match=r"torn.dec: Decay 1/4 fehlerhaft") as e:
        fpk.read_decays("torn.dec")
    assert [d.MR for d in e.value.decays] == [1, 2, 3] and e.value.position == 3
    open("header.dec", "wb").write(b"\r\n".join(lines[:3]) + b"\r\n")
    assert fpk.read_decays("header.dec") == []


def test_decay_table():
    pandas = pytest.importorskip("pandas")
    df = fpk.decay_table(EXAMPLES / "sample.dec")
    assert isinstance(df, pandas.DataFrame)
    assert list(df.columns) == list(fpk.TABLE_COLUMNS) and len(df) == 8
    assert list(df["MR"]) == list(range(1, 9))
    assert df["cReakt_per_cm3"].iloc[5] == 2.5e12


def test_gas_names_in_utf8_and_older_bytes(scratch):
    text = open(EXAMPLES / "sample.dec", "rb").read()
    open("names.dec", "wb").write(text.replace(b"Toluol", b"Tolu\xf6l", 1).replace(b"H2O", "H₂O".encode(), 1))
    d = fpk.read_decays("names.dec")[0]
    assert (d.gasReakt, d.gasOHq) == ("Toluöl", "H₂O")
    with pytest.raises(ValueError):
        d.gasScav = "x" * 12
