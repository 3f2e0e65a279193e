// The extension module behind the Python package fpk: decays, their files and the fits, on the
// suite's own units. The package's __init__.py turns the outcomes into exceptions and adds the
// data frame; everything numeric happens here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "common/csv.h"
#include "common/format.h"

#include "decayfit/files/batchargs.h"
#include "python/decays.h"
#include "python/fits.h"
#include "python/kfit.h"
#include "multifit/curves/rates.h"

namespace py = pybind11;
using pyfpk::Decay;

namespace {

// Names are UTF-8 in files this suite writes; a byte of an older file that is not well-formed
// UTF-8 stands for itself, as Latin-1, as everywhere in the suite.
py::str NameText(const std::string& s) {
  // Strict decoding returns null at the first malformed byte. On success the call yields a new
  // reference, which steal takes over without counting it again.
  if (PyObject* u = PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "strict"))
    return py::reinterpret_steal<py::str>(u);
  // The failed decoding has left a Python exception set, and it must be cleared before the next
  // call into Python. Latin-1 gives every byte a character of its own, so a lone byte FC reads as
  // ü.
  PyErr_Clear();
  return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(s.data(), static_cast<py::ssize_t>(s.size()), nullptr));
}

// Channels firstChan..lastChan of a record as a numpy array.
template <class T, class F>
py::array_t<T> Channels(const Decay& d, F value) {
  const common::ChannelLayout l = d.Layout();
  // Both channel bounds are inclusive, hence the + 1: channels 1 to 200 would give 200 elements.
  py::array_t<T> a(l.lastChan - l.firstChan + 1);
  auto m = a.template mutable_unchecked<1>();
  // The record is indexed by channel number and the array from 0, so firstChan is taken off on the
  // left only. The callback also gets the layout, which the time axes need and the signal does
  // not.
  for (int i = l.firstChan; i <= l.lastChan; ++i) m(i - l.firstChan) = value(l, static_cast<size_t>(i));
  return a;
}

// Replaces the whole signal from any array that numpy can convert to float32; forcecast permits
// narrowing from float64. The shape is checked before the first write, so a refused array leaves
// the decay as it was. The weights are not touched: a signal that is doubled keeps its old
// weights.
void SetSignal(Decay& d, const py::array_t<float, py::array::c_style | py::array::forcecast>& a) {
  const common::ChannelLayout l = d.Layout();
  const py::ssize_t n = l.lastChan - l.firstChan + 1;
  if (a.ndim() != 1 || a.shape(0) != n)
    throw py::value_error("signal needs " + std::to_string(n) + " channels, one per compressed channel");
  auto v = a.unchecked<1>();
  for (py::ssize_t i = 0; i < n; ++i) d.rec.signal[static_cast<size_t>(l.firstChan + i)] = v(i);
}

// A field of the record. A 32-bit real reads as the double of its shortest decimal text
// (100.2, not 100.19999694824219), as the CSV tables show it; it is stored back as a float.
template <class M>
void Field(py::class_<Decay>& c, const char* name, M common::DecayRecord::*member, const char* doc) {
  // The getter returns a double and the setter accepts one, so Python sees ordinary floats while
  // the record stays in 32 bits. A value that needs more than float precision is rounded when it
  // is stored.
  if constexpr (std::is_same_v<M, float>) {
    c.def_property(
        name, [member](const Decay& d) { return common::FloatAsDecimal(d.rec.*member); },
        [member](Decay& d, double v) { d.rec.*member = static_cast<float>(v); }, doc);
  } else {
    // Integer members keep their own type in the setter, so pybind11 raises a TypeError for a
    // number that does not fit it instead of cutting it down.
    c.def_property(
        name, [member](const Decay& d) { return d.rec.*member; },
        [member](Decay& d, M v) { d.rec.*member = v; }, doc);
  }
}

// A cell of a results table as a Python value: None, int, float or str.
py::object CellValue(const common::CsvCell& c) {
  // A cell holds one alternative at a time, so the order of these tests does not matter. What is
  // neither integer, real nor text falls through to None, an empty cell of the table.
  if (const auto* i = std::get_if<int64_t>(&c)) return py::int_(*i);
  if (const auto* x = std::get_if<double>(&c)) return py::float_(*x);
  // Text goes through NameText because a cell may carry bytes of an older file, which a plain
  // conversion to str would refuse.
  if (const auto* t = std::get_if<std::string>(&c)) return NameText(*t);
  return py::none();
}

// Builds the dict from the same column table that names the CSV columns, calling each column's
// getter on the row. A column added to the table therefore appears here without further work.
// Python dicts keep insertion order, so the keys follow the order of the columns.
template <class Row>
py::dict RowDict(std::span<const common::CsvColumn<Row>> cols, const Row& row) {
  py::dict out;
  for (const common::CsvColumn<Row>& c : cols) out[c.name] = CellValue(c.get(row));
  return out;
}

// Walks the same table as RowDict, so the constants set with it at import match the keys of the
// row dicts in name and order.
template <class Row>
py::list ColumnNames(std::span<const common::CsvColumn<Row>> cols) {
  py::list out;
  for (const common::CsvColumn<Row>& c : cols) out.append(c.name);
  return out;
}

// The text counterpart of Field: reads through NameText and limits the length on writing. The
// value arrives as UTF-8 and is stored that way.
void Name(py::class_<Decay>& c, const char* name, std::string common::DecayRecord::*member, const char* doc) {
  c.def_property(
      name, [member](const Decay& d) { return NameText(d.rec.*member); },
      [member](Decay& d, const std::string& v) {
        // The limit counts characters, not bytes: "ü" is one character but two bytes in UTF-8, so
        // the size of v would refuse names that are short enough. The check comes before the
        // assignment, so a refused name leaves the old one in place.
        const py::ssize_t chars = PyUnicode_GET_LENGTH(py::str(v).ptr());
        if (chars > common::kMaxNameLen)
          throw py::value_error("a gas name has at most " + std::to_string(common::kMaxNameLen) + " characters");
        d.rec.*member = v;
      },
      doc);
}

// Values or errors p[1..7] by parameter name; NaN where the row has none.
py::dict ParamDict(const std::array<std::optional<long double>, 8>& v) {
  // Index 0 is unused, as parameters count from 1. The extended reals are narrowed to double only
  // here, at the border to Python.
  py::dict out;
  for (size_t j = 1; j <= 7; ++j)
    out[decayfit::kParamNames[j]] = v[j] ? static_cast<double>(*v[j]) : std::numeric_limits<double>::quiet_NaN();
  return out;
}

// The options as decayfit --batch reads them from its command line, so that a start value
// given as text becomes the same extended real there and here.
pyfpk::DecayFitOptions FitOptions(const std::string& start, const std::string& free, const std::string& window) {
  // An option is added only when its text is not empty, so an empty text leaves the parser's
  // default in force. A fit with only a window gets the arguments --batch, -, --window and the
  // text.
  std::vector<std::string> args{"--batch", "-"};
  if (!start.empty()) args.insert(args.end(), {"--start", start});
  if (!free.empty()) args.insert(args.end(), {"--free", free});
  if (!window.empty()) args.insert(args.end(), {"--window", window});
  decayfit::BatchOptions b;
  // The parser reports a bad option as a text, which becomes a ValueError with the wording of the
  // command line.
  if (std::string why = decayfit::ParseBatchArgs(args, b); !why.empty()) throw py::value_error(why);
  pyfpk::DecayFitOptions o;
  o.start = b.start;
  o.free = b.free;
  o.tAnfMs = b.tAnfMs;
  o.tEndeMs = b.tEndeMs;
  return o;
}

// The start point of a kinetic fit from texts by rate name (read as a start-point file reads
// them) and the free names (a0 .. dR, I12, ug); both checked as the start-value screen checks.
multifit::StartPoint KineticStart(const py::dict& values, const py::object& free) {
  // Begins as the default start point, and entries named by the caller replace its values one by
  // one. Rates that are not named keep the default, so a caller that has another base must copy
  // only the named ones.
  multifit::StartPoint p;
  for (auto [k, v] : values) {
    const std::string key = k.cast<std::string>(), text = v.cast<std::string>();
    // Labels are searched from 1; j ends at 8 when none matches.
    size_t j = 1;
    while (j <= 7 && key != multifit::kRateLabels[j]) ++j;
    if (j > 7) throw py::value_error("unknown rate parameter: " + key + " (a0, k1, aS, K23, k3, dS, dR)");
    char* end = nullptr;
    const long double x = std::strtold(text.c_str(), &end);
    // The empty text needs its own test, because strtold stops at once and leaves end on the
    // closing zero, as after a full parse. Trailing characters, as in "1e5x", leave end before it.
    // The range is written as a negated comparison so that NaN, for which every comparison is
    // false, is refused too.
    if (text.empty() || *end != '\0' || !(x >= multifit::kRateLow[j] && x <= multifit::kRateHigh[j]))
      throw py::value_error("start value of " + key + " must lie in " + common::FormatValueError(multifit::kRateLow[j], 0) +
                            " .. " + common::FormatValueError(multifit::kRateHigh[j], 0) + ": " + text);
    p.rate[j] = x;
  }
  if (!free.is_none()) {
    // The position in this list is the index into kFree: the seven rates first, then I12 at 8 and
    // ug at 9. Reordering it would free the wrong parameter.
    static const char* const names[10] = {"", "a0", "k1", "aS", "K23", "k3", "dS", "dR", "I12", "ug"};
    // A given list replaces the default flags as a whole: what it names is free, everything else
    // is fixed, and an empty list fixes all. None skips the block and keeps the defaults.
    p.kFree.fill(false);
    // Any iterable of names will do, but a bare string is walked by character, so "k1" is refused
    // at "k".
    for (auto item : free) {
      const std::string key = item.cast<std::string>();
      size_t j = 1;
      while (j <= 9 && key != names[j]) ++j;
      if (j > 9) throw py::value_error("unknown kFit parameter: " + key + " (a0, k1, aS, K23, k3, dS, dR, I12, ug)");
      p.kFree[j] = true;
    }
  }
  return p;
}

// Translates step names in the order given and keeps repeats, so efit, kfit, kfit runs the kFit
// twice. An unknown name or an empty sequence raises a ValueError before any decay is loaded.
std::vector<multifit::BatchStep> Steps(const py::object& steps) {
  std::vector<multifit::BatchStep> out;
  for (auto item : steps) {
    const std::string s = item.cast<std::string>();
    if (s == "efit") out.push_back(multifit::BatchStep::EFit);
    else if (s == "kfit") out.push_back(multifit::BatchStep::KFit);
    else if (s == "ug") out.push_back(multifit::BatchStep::Ug);
    else throw py::value_error("unknown step: " + s + " (efit, kfit, ug)");
  }
  if (out.empty()) throw py::value_error("steps: nothing to do (efit, kfit, ug)");
  return out;
}

const char* OutcomeText(multifit::FitOutcome f) {
  switch (f) {
    case multifit::FitOutcome::Converged: return "converged";
    case multifit::FitOutcome::Failed: return "failed";
    default: return "refused";
  }
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Decay files and fits of the flash-photolysis suite (the C++ core of fpk).";

  py::class_<Decay> decay(m, "Decay", R"doc(One decay: a summed scaler curve in compressed channels with its conditions.

Signals are per-sweep mean counts of each compressed channel after the background was
subtracted; weights are their inverse variances from counting statistics, as the reader
computes them. Channel i spans t_start_s[i] .. t_end_s[i] seconds after the flash.

Example:
    >>> d = fpk.read_decays("examples/sample.dec")[0]
    >>> d.MR, d.p_mbar, d.signal[:3]
)doc");
  // The argument is a plain int so that a number too large for 16 bits still reaches this check
  // and gets its message. The cast below is sound only after it.
  decay.def(py::init([](int rawChannels) {
              if (rawChannels < common::kMinRawChannels || rawChannels > common::kMaxRawChannels)
                throw py::value_error("raw_channels must be " + std::to_string(common::kMinRawChannels) + ".." +
                                      std::to_string(common::kMaxRawChannels));
              Decay d;
              d.rawChannels = static_cast<int16_t>(rawChannels);
              return d;
            }),
            py::arg("raw_channels") = 4096,
            "A new decay of zero signal for a scaler sweep of raw_channels channels.\n\n"
            "Example:\n    >>> d = fpk.Decay(4096); d.mr = 7; d.sweeps = 100");
  // Returning by value makes pybind11 wrap a new object, so changes to the copy leave the original
  // alone.
  decay.def("copy", [](const Decay& d) { return d; }, "A copy of the decay.\n\nExample:\n    >>> e = d.copy()");
  decay.def_readwrite("file", &Decay::file, "The file the decay was read from (empty for a new one).");
  // Read-only because the channel count fixes the layout, and the layout decides which slots of
  // signal and weight belong to the decay. To get another layout, create a new Decay.
  decay.def_property_readonly("raw_channels", [](const Decay& d) { return d.rawChannels; },
                              "Raw scaler channels per sweep (the file's channel layout).");
  decay.def_property_readonly("n_channels", [](const Decay& d) {
    const common::ChannelLayout l = d.Layout();
    return l.lastChan - l.firstChan + 1;
  }, "Number of compressed channels.");
  Field(decay, "disk", &common::DecayRecord::diskNr, "Disk number, 0..999.");
  Field(decay, "MR", &common::DecayRecord::mrNr, "MR number, 0..999.");
  Field(decay, "sweeps", &common::DecayRecord::sweeps, "Number of sweeps (flashes) summed.");
  Field(decay, "dwell_s", &common::DecayRecord::dwellTime, "Dwell time of one raw channel in s.");
  Field(decay, "bgRate_counts_per_s", &common::DecayRecord::bgRate, "Subtracted background rate in counts/s.");
  Field(decay, "p_mbar", &common::DecayRecord::pZelle, "Cell pressure in mbar.");
  Field(decay, "T_K", &common::DecayRecord::TZelle, "Cell temperature in K.");
  Field(decay, "flow_ccm_per_min", &common::DecayRecord::flowZelle, "Gas flow through the cell, ccm/min at cell pressure.");
  Field(decay, "flash_energy_J", &common::DecayRecord::blEnergie, "Flash energy in J.");
  Field(decay, "flash_freq_per_s", &common::DecayRecord::blFrequ, "Flash repetition frequency in 1/s.");
  Field(decay, "start_time_h", &common::DecayRecord::startTime, "Clock time at the start in decimal hours (0 when not stored).");
  Field(decay, "cInert_per_cm3", &common::DecayRecord::cInert, "Bath gas concentration in molecules/cm3.");
  Field(decay, "cOHq_per_cm3", &common::DecayRecord::cOHq, "OH source concentration in molecules/cm3.");
  Field(decay, "cReakt_per_cm3", &common::DecayRecord::cReakt, "Reactant concentration in molecules/cm3.");
  Field(decay, "cScav_per_cm3", &common::DecayRecord::cScav, "Scavenger concentration in molecules/cm3.");
  Field(decay, "cReakt3_per_cm3", &common::DecayRecord::cReakt3, "Third reactant concentration in molecules/cm3.");
  Name(decay, "gasInert", &common::DecayRecord::nameInert, "Name of the bath gas.");
  Name(decay, "gasOHq", &common::DecayRecord::nameOHq, "Name of the OH source.");
  Name(decay, "gasReakt", &common::DecayRecord::nameReakt, "Name of the reactant.");
  Name(decay, "gasScav", &common::DecayRecord::nameScav, "Name of the scavenger.");
  Name(decay, "gasReakt3", &common::DecayRecord::nameReakt3, "Name of the third reactant.");
  decay.def_property(
      "signal",
      [](const Decay& d) {
        return Channels<float>(d, [&d](const common::ChannelLayout&, size_t i) { return d.rec.signal[i]; });
      },
      &SetSignal,
      "Per-sweep mean counts per compressed channel, background subtracted (float32; a copy:\n"
      "assign a whole array to change it).\n\nExample:\n    >>> d.signal = d.signal * 2");
  decay.def_property_readonly(
      "weight",
      [](const Decay& d) {
        return Channels<float>(d, [&d](const common::ChannelLayout&, size_t i) { return d.rec.weight[i]; });
      },
      "Inverse variance of each channel's signal, as read from the file (float32).");
  decay.def_property_readonly(
      "t_start_s",
      [](const Decay& d) {
        return Channels<double>(d, [&d](const common::ChannelLayout& l, size_t i) {
          // A channel starts where the one before it ends, so the first one reads
          // chanEnd[firstChan - 1]. With a dwell time of 0.00001 s and 20 raw channels before it,
          // a channel starts at 0.0002 s.
          return common::FloatAsDecimal(d.rec.dwellTime) * l.chanEnd[i - 1];
        });
      },
      "Start of each compressed channel in s after the flash (the dwell time as the file gives it\n"
      "times the raw channels before it, as the CSV tables count it).");
  decay.def_property_readonly(
      "t_end_s",
      [](const Decay& d) {
        return Channels<double>(d, [&d](const common::ChannelLayout& l, size_t i) {
          // The same product as in t_start_s with the index one higher, so the end of a channel
          // and the start of the next are equal to the last bit.
          return common::FloatAsDecimal(d.rec.dwellTime) * l.chanEnd[i];
        });
      },
      "End of each compressed channel in s after the flash.");
  decay.def("__repr__", [](const Decay& d) {
    return "<fpk.Decay " + common::FormatDecayId(d.rec.diskNr, d.rec.mrNr) + ", " + std::to_string(d.rec.sweeps) +
           " sweeps>";
  });

  m.def(
      "_read",
      [](const std::string& file) {
        pyfpk::ReadOutcome r;
        {
          // Other Python threads may run while the file is read. The inner block ends before the
          // tuple is made, because building Python objects needs the lock again; r is declared
          // outside so that it survives the block.
          py::gil_scoped_release unlocked;
          r = pyfpk::ReadDecays(file);
        }
        // The status crosses as its number: ok 0, missing 1, notRead 2, damaged 3. Reordering the
        // enum would change what the Python side receives.
        return py::make_tuple(static_cast<int>(r.status), r.decays, r.message);
      },
      py::arg("file"));
  m.def(
      "_append",
      [](const std::string& file, const std::vector<Decay>& decays, bool withStartTime) {
        // The arguments were converted to C++ values before this body began, so no Python object
        // is touched without the lock. The returned string is converted after the guard has gone
        // out of scope.
        py::gil_scoped_release unlocked;
        return pyfpk::AppendDecays(file, decays, withStartTime);
      },
      py::arg("file"), py::arg("decays"), py::arg("with_start_time"));

  py::class_<pyfpk::DecayFitResult>(m, "DecayFit", R"doc(The result of fit_decay: the numbers decayfit --batch prints for the decay.

Attributes:
    row          the fields of the decay's row of decayfit --batch --csv, by column name
    values       dict by parameter name (I1, w1, I2, w2, I3, w3, ug): counts/s per sweep and
                 1/s; NaN when the fit did not converge
    errors       standard errors, the same way; NaN for fixed parameters
    free         the names of the free parameters
    covariance   7x7 numpy array in the order I1 .. ug, 0 for fixed parameters
    chi2, dof    chi-square and degrees of freedom (bins of the window minus free parameters)
    converged    True when the fit converged; status is "converged" or the fit's message
    result_line  the line decayfit --batch prints

Example:
    >>> r = fpk.fit_decay(d)
    >>> r.status, r.values["w1"], r.errors["w1"], r.chi2, r.dof
)doc")
      .def_property_readonly("row", [](const pyfpk::DecayFitResult& r) { return RowDict(decayfit::kDecayColumns, r.row); })
      .def_property_readonly("values", [](const pyfpk::DecayFitResult& r) { return ParamDict(r.row.value); })
      .def_property_readonly("errors", [](const pyfpk::DecayFitResult& r) { return ParamDict(r.row.error); })
      .def_property_readonly("free",
                             [](const pyfpk::DecayFitResult& r) {
                               py::list out;
                               for (size_t j = 1; j <= 7; ++j)
                                 if (r.free[j]) out.append(decayfit::kParamNames[j]);
                               return out;
                             })
      .def_property_readonly("covariance",
                             [](const pyfpk::DecayFitResult& r) {
                               py::array_t<double> a({7, 7});
                               // The C++ arrays count parameters from 1 and numpy from 0, hence
                               // the shift by one in both indices.
                               auto m2 = a.mutable_unchecked<2>();
                               for (size_t j = 1; j <= 7; ++j)
                                 for (size_t k = 1; k <= 7; ++k) m2(j - 1, k - 1) = r.covariance[j][k];
                               return a;
                             })
      .def_property_readonly("chi2", [](const pyfpk::DecayFitResult& r) {
        // A missing chi-square becomes NaN, which still fits a float column. The degrees of
        // freedom below become None instead, as an integer has no NaN.
        return r.row.chi2 ? static_cast<double>(*r.row.chi2) : std::numeric_limits<double>::quiet_NaN();
      })
      .def_property_readonly("dof", [](const pyfpk::DecayFitResult& r) { return r.row.dof ? py::object(py::int_(*r.row.dof)) : py::object(py::none()); })
      .def_property_readonly("first_bin", [](const pyfpk::DecayFitResult& r) { return r.row.firstBin; })
      .def_property_readonly("last_bin", [](const pyfpk::DecayFitResult& r) { return r.row.lastBin; })
      .def_property_readonly("converged", [](const pyfpk::DecayFitResult& r) { return r.row.status == decayfit::kStatusConverged; })
      .def_readonly("errors_ok", &pyfpk::DecayFitResult::errorsOk)
      .def_property_readonly("status", [](const pyfpk::DecayFitResult& r) { return r.row.status; })
      .def_readonly("result_line", &pyfpk::DecayFitResult::resultLine)
      .def("__repr__", [](const pyfpk::DecayFitResult& r) { return "<fpk.DecayFit " + r.row.status + ">"; });
  m.attr("DECAY_FIT_COLUMNS") = ColumnNames(decayfit::kDecayColumns);

  m.def(
      "_fit_decay",
      [](const Decay& d, const std::string& start, const std::string& free, const std::string& window) {
        // The options are parsed while the lock is held, so a bad text raises its ValueError
        // before the fit begins. Only the fit itself runs unlocked.
        pyfpk::DecayFitOptions o = FitOptions(start, free, window);
        py::gil_scoped_release unlocked;
        return pyfpk::FitOneDecay(d, o);
      },
      py::arg("decay"), py::arg("start"), py::arg("free"), py::arg("window"),
      "fit_decay's work, with the options as decayfit --batch's command line texts.");

  py::class_<pyfpk::ClassFitResult>(m, "KineticFit", R"doc(The result of kfit: the numbers multifit --batch prints for the class.

Attributes:
    row          the class's row of multifit --batch --csv, by column name
    curves       the curves' rows of --csv-curves (dicts), in the class's order
    values       the seven rate parameters of the last kFit by name (a0, k1, aS, K23, k3,
                 dS, dR; 1/s, cm3/s and cm3): NaN when no kFit converged
    errors       their standard errors; NaN for fixed ones and without a covariance
    free         the free rate parameters of the kFit
    covariance   7x7 numpy array of the rate parameters in that order (0 for fixed ones)
    correlation  7x7 numpy array (NaN where a parameter is fixed or has no error)
    chi2, dof    chi-square and degrees of freedom of the kFit
    status       "converged", "no kFit" or the kFit's message; converged is True only
                 for a kFit that converged and determines its parameters
    outcomes     one "converged", "failed" or "refused" per step
    left_out     decays inside the window beyond the 69 curves a class holds
    log          what the fits showed on the screen (the lines of the dump file)

Example:
    >>> r = fpk.kfit(decays, window=(90, 110, 285, 300))
    >>> r.status, r.values["k1"], r.errors["k1"], r.chi2, r.dof
)doc")
      .def_property_readonly("row", [](const pyfpk::ClassFitResult& r) { return RowDict(multifit::kClassColumns, r.cls); })
      .def_property_readonly("curves",
                             [](const pyfpk::ClassFitResult& r) {
                               py::list out;
                               for (const multifit::CurveResult& c : r.curves) out.append(RowDict(multifit::kCurveColumns, c));
                               return out;
                             })
      .def_property_readonly("values",
                             [](const pyfpk::ClassFitResult& r) {
                               py::dict out;
                               // Without a valid kFit every rate is NaN, even though the row may
                               // hold start values in p.
                               for (size_t k = 1; k <= 7; ++k)
                                 out[multifit::kRateLabels[k]] = r.cls.valid ? static_cast<double>(r.cls.p[k])
                                                                             : std::numeric_limits<double>::quiet_NaN();
                               return out;
                             })
      .def_property_readonly("errors",
                             [](const pyfpk::ClassFitResult& r) {
                               py::dict out;
                               for (size_t k = 1; k <= 7; ++k) {
                                 const long double e = r.cls.kFit.sigma[k];
                                 // A number is given only for a free parameter of a valid fit with
                                 // a positive sigma. The comparison is also false for NaN, so zero
                                 // and undefined errors both end as NaN.
                                 out[multifit::kRateLabels[k]] = r.cls.valid && r.cls.flags[k] && e > 0
                                                                     ? static_cast<double>(e)
                                                                     : std::numeric_limits<double>::quiet_NaN();
                               }
                               return out;
                             })
      .def_property_readonly("free",
                             [](const pyfpk::ClassFitResult& r) {
                               py::list out;
                               for (size_t k = 1; k <= 7; ++k)
                                 if (r.cls.flags[k]) out.append(multifit::kRateLabels[k]);
                               return out;
                             })
      .def_property_readonly("covariance",
                             [](const pyfpk::ClassFitResult& r) {
                               py::array_t<double> a({7, 7});
                               auto m2 = a.mutable_unchecked<2>();
                               // Here validity belongs to the matrix as a whole; a fixed parameter
                               // is not singled out as it is in the correlation below.
                               for (size_t j = 1; j <= 7; ++j)
                                 for (size_t k = 1; k <= 7; ++k)
                                   m2(j - 1, k - 1) = r.cov.valid ? static_cast<double>(r.cov.s[j][k])
                                                                  : std::numeric_limits<double>::quiet_NaN();
                               return a;
                             })
      .def_property_readonly("correlation",
                             [](const pyfpk::ClassFitResult& r) {
                               py::array_t<double> a({7, 7});
                               auto m2 = a.mutable_unchecked<2>();
                               for (int j = 1; j <= 7; ++j)
                                 for (int k = 1; k <= 7; ++k) {
                                   // Each element is the covariance divided by both standard
                                   // errors: 0.5 with errors 1 and 2 gives 0.25. Both parameters
                                   // must be free and both errors positive, which also rules out
                                   // division by zero, and the product must be finite. Otherwise
                                   // the element is NaN.
                                   const long double ej = multifit::StandardError(r.cov, j), ek = multifit::StandardError(r.cov, k);
                                   const bool ok = r.cls.flags[static_cast<size_t>(j)] && r.cls.flags[static_cast<size_t>(k)] &&
                                                   ej > 0 && ek > 0 && std::isfinite(ej * ek);
                                   m2(j - 1, k - 1) = ok ? static_cast<double>(r.cov.s[static_cast<size_t>(j)][static_cast<size_t>(k)] / (ej * ek))
                                                         : std::numeric_limits<double>::quiet_NaN();
                                 }
                               return a;
                             })
      .def_property_readonly("chi2", [](const pyfpk::ClassFitResult& r) {
        return r.cls.valid ? static_cast<double>(r.cls.kFit.chi2) : std::numeric_limits<double>::quiet_NaN();
      })
      .def_property_readonly("dof", [](const pyfpk::ClassFitResult& r) {
        // Depends on ran, not on valid as chi2 does, so a kFit that ran without a valid result
        // still shows its degrees of freedom.
        return r.cls.kFit.ran ? py::object(py::int_(r.cls.kFit.dof)) : py::object(py::none());
      })
      .def_property_readonly("status", [](const pyfpk::ClassFitResult& r) {
        // The status is taken from the last column of the class table, so it equals the last entry
        // of row. A column added behind it would change what this property and the repr show.
        return py::str(CellValue(multifit::kClassColumns.back().get(r.cls)));
      })
      .def_property_readonly("converged", [](const pyfpk::ClassFitResult& r) {
        // All three are needed: a fit can have run and still carry a message, and such a result
        // does not count as converged.
        return r.cls.valid && r.cls.kFit.ran && r.cls.kFit.message.empty();
      })
      .def_property_readonly("outcomes",
                             [](const pyfpk::ClassFitResult& r) {
                               py::list out;
                               for (multifit::FitOutcome f : r.outcomes) out.append(OutcomeText(f));
                               return out;
                             })
      .def_readonly("left_out", &pyfpk::ClassFitResult::leftOut)
      .def_readonly("log", &pyfpk::ClassFitResult::screen)
      .def("__repr__", [](const pyfpk::ClassFitResult& r) {
        return "<fpk.KineticFit " + std::to_string(r.cls.curves) + " curves, " +
               py::str(CellValue(multifit::kClassColumns.back().get(r.cls))).cast<std::string>() + ">";
      });
  m.attr("CLASS_FIT_COLUMNS") = ColumnNames(multifit::kClassColumns);
  m.attr("CURVE_FIT_COLUMNS") = ColumnNames(multifit::kCurveColumns);

  m.def(
      "_kfit",
      [](const std::vector<Decay>& decays, const py::object& window, const py::dict& start, const py::object& free,
         const std::string& startFile, const py::object& steps, bool bgPerCurve) {
        pyfpk::ClassFitOptions o;
        if (!window.is_none()) {
          // The cast demands exactly four numbers, in the order low and high pressure, low and
          // high temperature. The negated comparisons refuse equal bounds, between which nothing
          // can lie, and NaN as well.
          auto w = window.cast<std::array<float, 4>>();
          if (!(w[0] < w[1]) || !(w[2] < w[3])) throw py::value_error("window needs PLOW < PHIGH and TLOW < THIGH");
          o.window = multifit::SelectionWindow{w[0], w[1], w[2], w[3]};
        }
        // Start values come in layers: the defaults of StartPoint, then the file, then what the
        // caller names. The file must be read first, or it would overwrite the caller's values.
        if (!startFile.empty()) {
          if (std::string why = multifit::ReadStartPointFile(startFile, o.start); !why.empty()) throw py::value_error(why);
        }
        multifit::StartPoint given = KineticStart(start, free);
        // Only the rates named in start are copied, because the others in given are plain defaults
        // and would wipe out those of the file. With a file that sets k1 and a start that names
        // k3, k1 stays as the file has it.
        for (auto [k, v] : start) {
          const std::string key = k.cast<std::string>();
          for (size_t j = 1; j <= 7; ++j)
            if (key == multifit::kRateLabels[j]) o.start.rate[j] = given.rate[j];
        }
        // The flags are taken over as a set, not merged: a free list from the caller replaces all
        // flags of the file.
        if (!free.is_none()) o.start.kFree = given.kFree;
        o.steps = Steps(steps);
        o.bgPerCurve = bgPerCurve;
        // All Python arguments have been turned into C++ values by now, so the fit can run without
        // the lock. If FitClass throws, the guard takes the lock back on the way out, and pybind11
        // then raises std::invalid_argument as a ValueError.
        py::gil_scoped_release unlocked;
        return pyfpk::FitClass(decays, o);
      },
      py::arg("decays"), py::arg("window"), py::arg("start"), py::arg("free"), py::arg("start_file"), py::arg("steps"),
      py::arg("bg_per_curve"), "kfit's work; start values as texts.");
}
