"""multifit --batch --csv/--csv-curves: every number of the tables equals the one of the dump
lines beside it (the kFit header and " Summe", the eFit and kFit rows).

Usage: csv_test.py BIN_DIR SOURCE_DIR (run in a scratch folder).
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(sys.argv[2], "testsupport"))
from resulttext import Shown, num, read_csv, values_with_errors  # noqa: E402

multifit = os.path.join(sys.argv[1], "multifit")
shutil.copy(os.path.join(sys.argv[2], "multifit", "testdata", "known.dec"), "known.dec")
RATES = [("a0", "per_s"), ("k1", "cm3_per_s"), ("aS", "cm3_per_s"), ("K23", "cm3"), ("k3", "per_s"),
         ("dS", "cm3_per_s"), ("dR", "cm3_per_s")]
ROW = re.compile(r"^[ >]\s*(\d+)/(\d+)[ <](.*)$")
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def sections(text):
    """The eFit and kFit rows by identifier, the kFit's parameter line, its Summe and the
    backgrounds per curve."""
    efit, kfit, params, summe, mode = {}, {}, None, None, None
    bg = {}
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(" ug je Kurve"):
            mode = "b"
            continue
        if mode == "b":
            m = re.match(r"^ \s*(\d+)/(\d+) (.*)$", line)
            if m:
                bg[(m.group(1), m.group(2))] = m.group(3)
                continue
            mode = None
        if line.startswith("eFit:") or line.startswith("kFit:"):
            mode = line[0]
            if mode == "k":
                params = lines[i + 2]
            continue
        if line.startswith(" Summe"):
            summe, mode = line.split()[1], None
        m = ROW.match(line)
        if m and mode:
            (efit if mode == "e" else kfit)[(m.group(1), m.group(2))] = m.group(3).split()
    return efit, kfit, params, summe, bg


def run(args, expect_code):
    for f in ("class.csv", "curves.csv"):
        if os.path.exists(f):
            os.remove(f)
    p = subprocess.run([multifit, "--batch", "known.dec", "--window", "0,2000,0,1000"] + args +
                       ["--csv", "class.csv", "--csv-curves", "curves.csv"], capture_output=True, text=True)
    check("%s: exit %d: %s" % (args, p.returncode, p.stderr), p.returncode == expect_code)
    efit, kfit, params, summe, bg = sections(p.stdout)
    _, classes = read_csv("class.csv")
    _, curves = read_csv("curves.csv")
    check("%s: one class" % args, len(classes) == 1)
    k = classes[0]
    check("%s: curves" % args, int(k["curves"]) == len(curves) == 13)
    if params is None:
        check("%s: no kFit: %s" % (args, k), k["status"] == "no kFit" and k["chi2"] == "" and k["a0_per_s"] == "")
    else:
        check("%s: status" % args, k["status"] == "converged")
        check("%s: kFitCurves" % args, int(k["kFitCurves"]) == len(kfit))
        check("%s: Summe %s" % (args, k["chi2"]), Shown(summe).holds(num(k["chi2"])))
        shown = values_with_errors(params)
        check("%s: seven rates in %r" % (args, params), len(shown) == 7)
        for (name, unit), s in zip(RATES, shown):
            v, e = num(k["%s_%s" % (name, unit)]), num(k["%s_err_%s" % (name, unit)])
            check("%s: %s %r %r is not %s" % (args, name, v, e, s), s.matches(v, e))
            check("%s: %s free" % (args, name), k[name + "_free"] == ("1" if e is not None else "0"))
    for c in curves:
        ident = (c["disk"], c["MR"])
        where = "%s: curve %s/%s" % (args, ident[0], ident[1])
        e = efit.get(ident)
        if e is None:
            check(where + ": eFit values without a row", c["w1_per_s"] == "" and c["eFit_chi2"] == "")
        else:
            cols = [("eFit_chi2", 1), ("cReakt_per_cm3", 1e12), ("cScav_per_cm3", 1e12), ("a_per_s", 1),
                    ("bc_per_s2", 1), ("d_per_s", 1), ("I1_counts_per_s", 1000), ("w1_per_s", 1),
                    ("I2_counts_per_s", 1000), ("w2_per_s", 1)]
            for (col, scale), text in zip(cols, e):
                check(where + ": %s %s is not %s" % (col, c[col], text), Shown(text).holds(num(c[col]) / scale))
            check(where + ": w1 error", num(c["w1_err_per_s"]) > 0)
            check(where + ": w2 error only with a second exponential",
                  (c["w2_err_per_s"] != "") == (num(c["I2_counts_per_s"]) != 0))
        r = kfit.get(ident)
        if r is None:
            check(where + ": kFit values without a row", c["amp_counts_per_s"] == "" and c["inKFit"] == "0")
        else:
            check(where + ": kFit chi2", Shown(r[0]).holds(num(c["kFit_chi2"])))
            check(where + ": kFit w1", Shown(r[7]).holds(num(c["kFit_w1_per_s"])))
            check(where + ": kFit w2", Shown(r[9]).holds(num(c["kFit_w2_per_s"])))
            i1, i2 = Shown(r[6]), Shown(r[8])
            check(where + ": amplitude is I1 + I2",
                  abs(num(c["amp_counts_per_s"]) / 1000 - i1.value - i2.value) <= i1.half + i2.half + 1e-9)
            check(where + ": amplitude error", num(c["amp_err_counts_per_s"]) > 0)
        b = bg.get(ident)
        if b is None:
            check(where + ": background without a line", c["kFit_bg_counts_per_s"] == "" and c["kFit_bg_err_counts_per_s"] == "")
        else:
            shown = values_with_errors(b)
            v, e = num(c["kFit_bg_counts_per_s"]), num(c["kFit_bg_err_counts_per_s"])
            check(where + ": background %r %r is not %s" % (v, e, b), len(shown) == 1 and shown[0].matches(v, e))
    check("%s: a background per curve in the kFit" % args, len(bg) == (len(kfit) if "--bg" in args else 0))
    return efit, kfit, curves


efit, kfit, _ = run([], 0)
check("default: both fits", len(efit) == 13 and len(kfit) == 13)
efit, kfit, _ = run(["--do", "efit"], 0)
check("efit: no kFit", len(efit) == 13 and not kfit)
efit, kfit, _ = run(["--do", "kfit"], 0)
check("kfit: no eFit", not efit and len(kfit) == 13)
efit, kfit, _ = run(["--bg", "per-curve"], 0)
check("bg: both fits", len(efit) == 13 and len(kfit) == 13)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
