"""Numbers of the programs' fixed-width result texts, for tests that compare tables with them.

A number of the text stands for every value that rounds to it: Shown(text).holds(x) says whether
x does. A value with uncertainty ("  1.23(6)", "  1.820(34)E-11", "  5.00E-3", "   0 ") is a
WithError; matches(value, error) says whether both round to what the text shows, error None when
no error digits are written. Compare values scaled as the text scales them (amplitude / 1000).
"""
import csv
import re

_VALUE = re.compile(r"(-?\d+(?:\.\d*)?)(?:\((\d*)\))?(?:E(-?\d+))?")


def _near(x, value, half):
    return x is not None and abs(x - value) <= half * (1 + 1e-9) + 1e-12 * abs(value)


class Shown:
    """A fixed-point number as a text shows it."""

    def __init__(self, text):
        m = re.fullmatch(r"\s*(-?\d+)(?:\.(\d*))?\s*", text)
        if not m:
            raise ValueError("not a number: %r" % text)
        self.text = text.strip()
        self.value = float(self.text)
        self.half = 0.5 * 10.0 ** -len(m.group(2) or "")

    def holds(self, x):
        return _near(x, self.value, self.half)

    def __repr__(self):
        return self.text


class WithError:
    def __init__(self, mantissa, err_digits, exponent):
        self.text = mantissa + ("(%s)" % err_digits if err_digits else "") + ("E" + exponent if exponent else "")
        self.mantissa = float(mantissa) * 10.0 ** int(exponent or 0)
        # "4.00()": a free parameter without error.
        self.err_digits = int(err_digits) if err_digits else None
        decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
        scale = 10.0 ** int(exponent or 0)
        self.unit = 10.0 ** -decimals * scale  # of the error digits
        self.half = 0.5 * self.unit  # of the value
        if decimals == 0 and exponent is None:
            # A value rounded to tens or more is written without decimals, its error digits still
            # in units of 1 ("1000(79133)"): the value's last digit may be any trailing zero.
            self.half *= 10.0 ** (len(mantissa) - len(mantissa.rstrip("0")) if mantissa.strip("-0") else 0)

    def matches(self, value, error):
        if (error is None) != (self.err_digits is None):
            return False
        return _near(value, self.mantissa, self.half) and (
            error is None or _near(error, self.err_digits * self.unit, 0.5 * self.unit))

    def __repr__(self):
        return self.text


def values_with_errors(text):
    """Every value(error) of a run of FormatValueError texts, in order."""
    return [WithError(m.group(1), m.group(2), m.group(3)) for m in _VALUE.finditer(text)]


def read_csv(path):
    """The header and the rows (as dicts by header name) of a CSV file."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], [dict(zip(rows[0], r)) for r in rows[1:]]


def num(cell):
    """The number of a CSV cell; None for an empty one."""
    return None if cell == "" else float(cell)
