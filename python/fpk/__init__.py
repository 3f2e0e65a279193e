"""Decay files and fits of the flash-photolysis kinetics suite, from Python.

The functions read and write the suite's decay files (".dec") through the programs' own
reader and writer, and run the programs' own fits, so every number is the same as the
one decayfit --batch or multifit --batch prints.

Reading and writing
    read_decays(path)            -> list of Decay
    decay_table(path_or_decays)  -> pandas.DataFrame, one row per decay
    append_decays(path, decays)  appends through the decay writer (header for a new file)

Fitting
    fit_decay(decay, start=None, free=None, window=(2, 9999))   -> DecayFit
    fit_table(fits)              -> pandas.DataFrame of the fits' rows, as decayfit --csv has them
    kfit(decays, window=None, start=None, free=None, start_file=None,
         steps=("efit", "kfit"), bg="default")                  -> KineticFit

Errors
    Error          base class of the module's exceptions
    FileError      a file cannot be read or written (missing, not a regular file, disk full)
    FormatError    not a decay file, or a damaged decay; .decays holds the decays before it
    A fit that does not converge is not an exception: its result's status says why.

Example session
    >>> import fpk
    >>> decays = fpk.read_decays("examples/sample.dec")
    >>> d = decays[0]
    >>> d.MR, d.sweeps, d.p_mbar, d.T_K, d.cReakt_per_cm3, d.gasReakt
    >>> d.signal, d.weight, d.t_start_s, d.t_end_s        # numpy arrays, one entry per channel
    >>> r = fpk.fit_decay(d)
    >>> r.status, r.values["w1"], r.errors["w1"], r.chi2, r.dof
    >>> fpk.decay_table(decays)[["MR", "cReakt_per_cm3"]]
"""

from . import _core
from ._core import CLASS_FIT_COLUMNS, CURVE_FIT_COLUMNS, DECAY_FIT_COLUMNS, Decay, DecayFit, KineticFit

__all__ = ["Decay", "DecayFit", "Error", "FileError", "FormatError", "read_decays", "decay_table",
           "append_decays", "fit_decay", "fit_table", "kfit", "KineticFit", "DECAY_FIT_COLUMNS",
           "CLASS_FIT_COLUMNS", "CURVE_FIT_COLUMNS", "class_table", "curve_table"]

PARAMS = ("I1", "w1", "I2", "w2", "I3", "w3", "ug")
_DEFAULT_START = (200000, 6, 0, 10, 0, 3, 0)

# Status codes of _core._read.
_OK, _MISSING, _NOT_READ, _DAMAGED = 0, 1, 2, 3


class Error(Exception):
    """Base class of the exceptions of fpk; str(e) is the program's message text."""


class FileError(Error):
    """A file cannot be read or written: missing, not a regular file, or a failed write.

    Example:
        >>> try: fpk.read_decays("missing.dec")
        ... except fpk.FileError as e: print(e)
        missing.dec not found
    """


class FormatError(Error):
    """Not a decay file, or a damaged decay in it.

    Attributes: decays, the decays read before the damaged one (empty when the file is
    not a decay file); position, the index in the file of the damaged decay (None when the
    header is wrong).

    Example:
        >>> try: decays = fpk.read_decays("torn.dec")
        ... except fpk.FormatError as e: decays = e.decays; print(e, e.position)
    """

    def __init__(self, message, decays=(), position=None):
        super().__init__(message)
        self.decays = list(decays)
        self.position = position


def read_decays(path):
    """Reads every decay of the decay file at path, through the suite's decay reader.

    Returns a list of Decay. Raises FileError when the file is missing or not a regular
    file, FormatError when it is not a decay file or a decay in it is damaged; the decays
    before a damaged one are the exception's .decays.

    Example:
        >>> decays = fpk.read_decays("examples/sample.dec")
        >>> [d.MR for d in decays]
        [1, 2, 3, 4, 5, 6, 7, 8]
    """
    status, decays, message = _core._read(str(path))
    if status == _MISSING:
        raise FileError(message)
    if status == _NOT_READ:
        if message.startswith("falsches Format"):
            raise FormatError(message)
        raise FileError(message)
    if status == _DAMAGED:
        raise FormatError(message, decays, len(decays))
    return decays


# Columns of decay_table, in order: attribute names of Decay.
TABLE_COLUMNS = ("disk", "MR", "sweeps", "dwell_s", "bgRate_counts_per_s", "p_mbar", "T_K", "flow_ccm_per_min",
                 "flash_energy_J", "flash_freq_per_s", "start_time_h",
                 "cInert_per_cm3", "gasInert", "cOHq_per_cm3", "gasOHq", "cReakt_per_cm3", "gasReakt",
                 "cScav_per_cm3", "gasScav", "cReakt3_per_cm3", "gasReakt3")


def _pandas(what):
    try:
        import pandas
    except ImportError as e:
        raise ImportError("%s needs pandas: install it with 'sudo apt-get install python3-pandas' "
                          "(or 'pip install pandas')" % what) from e
    return pandas


def decay_table(source):
    """The fields of decays as a pandas DataFrame, one row per decay, one column per field.

    source: a path of a decay file or a list of Decay. Needs pandas (Debian: apt-get install
    python3-pandas); without it an ImportError says so.

    Example:
        >>> df = fpk.decay_table("examples/sample.dec")
        >>> df.groupby("cReakt_per_cm3").size()
    """
    pandas = _pandas("decay_table")
    decays = read_decays(source) if isinstance(source, (str, bytes)) or hasattr(source, "__fspath__") else source
    return pandas.DataFrame([{c: getattr(d, c) for c in TABLE_COLUMNS} for d in decays], columns=list(TABLE_COLUMNS))


def append_decays(path, decays, with_start_time=True):
    """Appends decays to the decay file at path through the suite's decay writer.

    A missing or empty file gets the header of the decays' channel layout; an existing one
    must have the same layout. Each decay is on disk when the call returns. with_start_time
    writes the start time as acquire and decsum do (decayfit writes it without). Raises
    FileError when anything is refused or not written (never through a FIFO or into a
    file of another layout); the decays before the failed one are on disk.

    Example:
        >>> d = fpk.read_decays("examples/sample.dec")[0]
        >>> d.signal = d.signal * 0.5
        >>> fpk.append_decays("half.dec", [d])
    """
    decays = list(decays)
    for d in decays:
        if not isinstance(d, Decay):
            raise TypeError("append_decays takes Decay objects")
    why = _core._append(str(path), decays, bool(with_start_time))
    if why:
        raise FileError(why)


def _number(v):
    if isinstance(v, str):
        return v
    return repr(float(v)) if not isinstance(v, int) else str(v)


def fit_decay(decay, start=None, free=None, window=(2, 9999)):
    """Fits one decay as decayfit --batch does: up to three exponentials and a background.

    start: a dict of start values by name (I1, w1, I2, w2, I3, w3, ug), or a sequence of all
    seven; amplitudes and ug in counts/s per sweep, rates in 1/s. Names not given keep
    decayfit's start point 200000, 6, 0, 10, 0, 3, 0. Values may be numbers or texts; a text
    is read as the command line reads it. free: the names of the free parameters (default
    I1, w1, ug; an empty list fixes all). window: (TANF, TENDE) in ms.

    Returns a DecayFit. A fit that does not converge is a status, not an exception. The
    interpreter lock is released while the fit runs, so threads can fit in parallel.

    Example:
        >>> r = fpk.fit_decay(d, start={"w1": 20}, free=["I1", "w1", "ug"], window=(2, 9999))
        >>> r.status, r.values["w1"], r.errors["w1"], r.chi2, r.dof
    """
    start_text = ""
    if start is not None:
        values = list(_DEFAULT_START)
        if isinstance(start, dict):
            for k, v in start.items():
                if k not in PARAMS:
                    raise ValueError("unknown parameter: %s (%s)" % (k, ", ".join(PARAMS)))
                values[PARAMS.index(k)] = v
        else:
            values = list(start)
        start_text = ",".join(_number(v) for v in values)
    free_text = ""
    if free is not None:
        names = [free] if isinstance(free, str) else list(free)
        free_text = ",".join(names) if names else "none"
    lo, hi = window
    if not float(lo) < float(hi):
        raise ValueError("window needs TANF < TENDE in ms")
    window_text = _number(lo) + "," + _number(hi)
    return _core._fit_decay(decay, start_text, free_text, window_text)


def fit_table(fits):
    """The rows of fit_decay results as a pandas DataFrame, with the columns and values of
    decayfit --batch --csv (None/NaN where the CSV has an empty cell).

    Example:
        >>> decays = fpk.read_decays("examples/sample.dec")
        >>> df = fpk.fit_table([fpk.fit_decay(d) for d in decays])
        >>> df[["MR", "cReakt_per_cm3", "w1_per_s", "w1_err_per_s"]]
    """
    pandas = _pandas("fit_table")
    return pandas.DataFrame([f.row for f in fits], columns=list(DECAY_FIT_COLUMNS))


RATES = ("a0", "k1", "aS", "K23", "k3", "dS", "dR")


def kfit(decays, window=None, start=None, free=None, start_file=None, steps=("efit", "kfit"), bg="default"):
    """Fits decays as one pT class with multifit's kinetic model, as multifit --batch does.

    decays: a list of Decay of one channel layout. window: (PLOW, PHIGH, TLOW, THIGH) in mbar
    and K, the class's selection window (a decay belongs when PLOW < p < PHIGH and
    TLOW < T < THIGH); None takes every decay. A class holds at most 69 curves: the result's
    left_out counts the decays inside the window beyond them. start_file: a start-point file
    (.pkt) as --start reads it; start: a dict of rate start values by name (a0, k1, aS, K23,
    k3, dS, dR; numbers or texts, held to the start-value screen's ranges) over the built-in
    start point or the file's; free: the free parameters of the kFit by name (a0 .. dR, I12,
    ug). steps: "efit", "kfit" and "ug" in the order to run them, as --do takes them.
    bg: "default", or "per-curve" for a background fitted per curve (--bg per-curve).

    Returns a KineticFit; a fit that does not converge is a status, not an exception. The
    interpreter lock is released while the fits run.

    Example:
        >>> decays = fpk.read_decays("demo-output/lab/series.dec")
        >>> r = fpk.kfit(decays, window=(90, 110, 285, 300))
        >>> r.status, r.values["k1"], r.errors["k1"]
        >>> [c["kFit_w1_per_s"] for c in r.curves]
    """
    decays = list(decays)
    for d in decays:
        if not isinstance(d, Decay):
            raise TypeError("kfit takes Decay objects")
    if bg not in ("default", "per-curve"):
        raise ValueError("bg must be 'default' or 'per-curve'")
    values = {}
    for k, v in (start or {}).items():
        if k not in RATES:
            raise ValueError("unknown rate parameter: %s (%s)" % (k, ", ".join(RATES)))
        values[k] = _number(v)
    if isinstance(steps, str):
        steps = [s for s in steps.split(",")]
    if free is not None and isinstance(free, str):
        free = [free]
    return _core._kfit(decays, None if window is None else tuple(float(x) for x in window), values,
                       None if free is None else list(free), "" if start_file is None else str(start_file),
                       list(steps), bg == "per-curve")


def class_table(fits):
    """The class rows of kfit results as a pandas DataFrame (the columns of multifit --csv).

    Example:
        >>> fpk.class_table([r])[["k1_cm3_per_s", "k1_err_cm3_per_s", "status"]]
    """
    return _pandas("class_table").DataFrame([f.row for f in fits], columns=list(CLASS_FIT_COLUMNS))


def curve_table(fit):
    """The curve rows of a kfit result as a pandas DataFrame (the columns of --csv-curves).

    Example:
        >>> df = fpk.curve_table(r)
        >>> df.plot.scatter("cReakt_per_cm3", "w1_per_s")
    """
    return _pandas("curve_table").DataFrame(fit.curves, columns=list(CURVE_FIT_COLUMNS))
