"""decayfit --batch --csv: every number of the table equals the one of the result line beside it.

Usage: csv_test.py BIN_DIR SOURCE_DIR (run in a scratch folder).
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(sys.argv[2], "testsupport"))
from resulttext import Shown, num, read_csv, values_with_errors  # noqa: E402

decayfit = os.path.join(sys.argv[1], "decayfit")
examples = os.path.join(sys.argv[2], "examples")
for f in ("sample.dec", "short_sweeps.dec"):
    shutil.copy(os.path.join(examples, f), f)

COLUMNS = ["file", "disk", "MR", "p_mbar", "T_K", "gasReakt", "cReakt_per_cm3", "gasScav", "cScav_per_cm3",
           "sweeps", "dwell_s", "firstBin", "lastBin"] + \
          [n + s for n in ("I1", "w1", "I2", "w2", "I3", "w3", "ug")
           for s in (("_counts_per_s", "_err_counts_per_s") if n[0] in "Iu" else ("_per_s", "_err_per_s"))] + \
          ["chi2", "dof", "status"]
LINE = re.compile(r"^\s*(\d+)/(\d+)\s*(\d+)  (\d+)\.\.(\d+)(.*)$")
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def run(args, expect_code):
    for f in ("out.csv",):
        if os.path.exists(f):
            os.remove(f)
    p = subprocess.run([decayfit, "--batch"] + args + ["--csv", "out.csv"], capture_output=True, text=True)
    check("%s: exit %d, not %s: %s" % (args, p.returncode, expect_code, p.stderr),
          expect_code is None or p.returncode == expect_code)
    header, rows = read_csv("out.csv")
    for c in COLUMNS:
        check("%s: no column %s" % (args, c), c in header)
    lines = p.stdout.splitlines()
    check("%s: %d rows for %d lines" % (args, len(rows), len(lines)), len(rows) == len(lines))
    for line, row in zip(lines, rows):
        where = "%s: %s" % (args, line)
        check(where + ": file", row["file"] == args[0])
        m = LINE.match(line)
        if m is None:  # "  1/3: message"
            ident, msg = line.split(": ", 1)
            check(where + ": id", ident.strip() == "%s/%s" % (row["disk"], row["MR"]))
            check(where + ": status", row["status"] == msg)
            check(where + ": values of a failed fit", all(row[c] == "" for c in COLUMNS[13:-2]) and row["chi2"] == "")
            continue
        check(where + ": id", (m.group(1), m.group(2)) == (row["disk"], row["MR"]))
        check(where + ": status", row["status"] == "converged")
        check(where + ": chi2 %s" % row["chi2"], Shown(m.group(3)).holds(num(row["chi2"])))
        check(where + ": window", (m.group(4), m.group(5)) == (row["firstBin"], row["lastBin"]))
        first, last = int(row["firstBin"]), int(row["lastBin"])
        free = sum(1 for c in COLUMNS if "_err_" in c and row[c] != "")
        check(where + ": dof", int(row["dof"]) == last - first + 1 - free)
        # The result line: amplitude/1000 and rate of each component with an amplitude, then ug/1000.
        want = []
        for c in "123":
            amp = num(row["I%s_counts_per_s" % c])
            if amp != 0:
                err = num(row["I%s_err_counts_per_s" % c])
                want.append(("I" + c, amp / 1000, None if err is None else err / 1000))
                want.append(("w" + c, num(row["w%s_per_s" % c]), num(row["w%s_err_per_s" % c])))
        ug, ug_err = num(row["ug_counts_per_s"]), num(row["ug_err_counts_per_s"])
        if ug_err is not None or ug != 0:
            want.append(("ug", ug / 1000, None if ug_err is None else ug_err / 1000))
        shown = values_with_errors(m.group(6))
        check(where + ": %d values for %d" % (len(shown), len(want)), len(shown) == len(want))
        for (name, v, e), s in zip(want, shown):
            check(where + ": %s %r %r is not %s" % (name, v, e, s), s.matches(v, e))
    return rows


rows = run(["sample.dec"], 0)
check("sample: a row per decay", len(rows) == 8)
rows = run(["short_sweeps.dec", "--window", "0,9999", "--free", "I1,w1,I2,w2,ug",
            "--start", "200000,600,20000,3000,0,3,0"], None)
two = [r for r in rows if r["status"] == "converged" and num(r["I2_counts_per_s"]) != 0]
check("short_sweeps: two exponentials somewhere", len(two) > 0)
# A fixed parameter has its value and no error.
check("fixed I3", all(r["I3_err_counts_per_s"] == "" and num(r["I3_counts_per_s"]) == 0 for r in two))
# With --save the background is removed and shows as 0; the decay's subtracted background grows.
before = {r["MR"]: num(r["bgRate_counts_per_s"]) for r in run(["sample.dec"], 0)}
rows = run(["sample.dec", "--save"], 0)
for r in rows:
    check("saved: ug 0", num(r["ug_counts_per_s"]) == 0)
    check("saved: bgRate moved", num(r["bgRate_counts_per_s"]) != before[r["MR"]])
rows = run(["sample.dec", "--start", "150000,0,0,10,0,3,0"], 1)
check("failed: status", all(r["status"] == "schlechte Startwerte oder falsche Freigaben" for r in rows))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
