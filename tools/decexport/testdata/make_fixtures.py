#!/usr/bin/env python3
"""Writes the decay files the decexport tests read (run in this folder)."""
import math


def layout(raw):
    end, step, lines, i = [1], 1, 14, 1
    while True:
        end.append(end[i - 1] + step)
        if end[i] < raw:
            if end[i] == 12 * step:
                step *= 2
                lines += 1
            if end[i] + step > raw:
                step = raw - end[i]
        if end[i] >= raw:
            return end, lines
        i += 1


def decay(disk, mr, raw, dwell_us, sweeps, counts):
    end, _ = layout(raw)
    last = len(end) - 1
    out = ["%5d%5d" % (disk, mr), "%4d" % dwell_us, "%4d" % sweeps, "%5d" % 20]
    line = "      "
    for i in range(1, last + 1):
        line += " %5d" % counts[i - 1]
        if (i + 1) % 6 == 0 or i == last:
            out.append(line)
            line = ""
    out += ["  0.1500  10.00  250.0", "  50.00  298.0 14.500", "  1.200E17 He",
            "  1.500E13 H2O", "  2.500E12 C2H4", "  0.000E0 O2", "   0  -", ""]
    return out


def curve(raw, dwell_us, sweeps, amp, rate, dip=None, empty=None):
    """Total counts per compressed channel of amp * exp(-rate t) per raw channel and sweep."""
    end, _ = layout(raw)
    counts = []
    for i in range(1, len(end)):
        width = end[i] - end[i - 1]
        t = (end[i] + end[i - 1]) * dwell_us * 1e-6 / 2
        v = amp * math.exp(-rate * t)
        if dip and dip[0] <= i <= dip[1]:
            v *= 1e-4
        if empty == i:
            v = 0
        counts.append(round(sweeps * width * v))
    return counts


def write(name, raw, decays):
    _, lines = layout(raw)
    text = ["Kopf einer Testdatei", "ANFANG DER UEBERTRAGUNG", "%d%5d 6" % (lines, raw), ""]
    for d in decays:
        text += d
    with open(name, "w", newline="") as f:
        f.write("\r\n".join(text) + "\r\n")


# Thirty decays of 100 raw channels, disk 3, MR 1..30, rates growing with the MR number.
write("thirty.dec", 100, [decay(3, mr, 100, 100, 50, curve(100, 100, 50, 40.0, 100.0 * mr))
                          for mr in range(1, 31)])
# The real layout: a plain decay, one that dips below the clip level and rises again, and one
# with an empty channel in the middle.
write("crossings.dec", 4096, [
    decay(7, 1, 4096, 20, 200, curve(4096, 20, 200, 20.0, 60.0)),
    decay(7, 2, 4096, 20, 200, curve(4096, 20, 200, 20.0, 60.0, dip=(20, 24))),
    decay(7, 3, 4096, 20, 200, curve(4096, 20, 200, 20.0, 60.0, empty=15)),
])
# A file without the header marker.
with open("noheader.dec", "w", newline="") as f:
    f.write("keine Zerfallsdatei\r\n")
