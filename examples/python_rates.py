#!/usr/bin/env python3
"""Reads acquire's demo series, fits it with the suite's own fits and plots the decay rates
against the reactant concentration with the kinetic model's lines.

    make demo
    PYTHONPATH=build/python python3 examples/python_rates.py demo-output/lab/series.dec [rates.png]

Prints each decay's rates and the class's rate parameters; draws rates.png beside the series
file (or the picture named) when matplotlib is installed (Debian: python3-matplotlib), and says
so when it is not.
"""
import os
import sys

import fpk


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip())
        return 2
    path = argv[1]
    picture = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(path), "rates.png")
    decays = fpk.read_decays(path)

    # Each decay by itself: two exponentials and a background, as decayfit --batch fits them.
    # (From w2 = 40 the decay at the lowest [R] with scavenger ends with both rates at 40/s.)
    start = {"I1": 1e5, "w1": 200, "I2": 2e4, "w2": 30}
    for d in decays:
        r = fpk.fit_decay(d, start=start, free=["I1", "w1", "I2", "w2", "ug"])
        print("MR %3d  [R] %.3g/cm3  [S] %.3g/cm3  w1 %8.2f(%.2f)/s  w2 %7.2f(%.2f)/s  %s" % (
            d.MR, d.cReakt_per_cm3, d.cScav_per_cm3, r.values["w1"], r.errors["w1"],
            r.values["w2"], r.errors["w2"], r.status))

    # The whole class with the kinetic model, as multifit --batch fits it.
    k = fpk.kfit(decays, window=(90, 110, 285, 300))
    print("kFit: %s, chi2 %.1f with %s degrees of freedom" % (k.status, k.chi2, k.dof))
    for name in k.free:
        print("  %-3s = %.4g +- %.2g" % (name, k.values[name], k.errors[name]))

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (Debian: sudo apt-get install python3-matplotlib): no picture drawn")
        return 0
    # Curves by scavenger concentration (to two digits: the flows set it only that closely).
    groups = {}
    for c in k.curves:
        groups.setdefault(float("%.2g" % c["cScav_per_cm3"]), []).append(c)
    fig, ax = plt.subplots()
    for scav, curves in sorted(groups.items()):
        curves.sort(key=lambda c: c["cReakt_per_cm3"])
        x = [c["cReakt_per_cm3"] for c in curves]
        for rate, marker in (("w1", "o"), ("w2", "s")):
            ax.errorbar(x, [c[rate + "_per_s"] for c in curves], yerr=[c[rate + "_err_per_s"] or 0 for c in curves],
                        fmt=marker, label="eFit %s, [S] = %.3g/cm3" % (rate, scav))
            ax.plot(x, [c["kFit_%s_per_s" % rate] for c in curves], "-", color=ax.lines[-1].get_color())
    ax.set_xlabel("[R] / cm$^{-3}$")
    ax.set_ylabel("decay rate / s$^{-1}$")
    ax.legend(fontsize="small")
    fig.savefig(picture, dpi=120)
    print("picture: " + picture)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
