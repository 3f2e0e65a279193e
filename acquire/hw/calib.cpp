/*
 * Reads the calibration text into a table and converts between volts and physical values with its
 * entries. A line passes from LoadCalibrationText to ParseCalibLine, which cuts it by character
 * columns, finds the signal by its lower-case name and lets RangeProblem check the wiring. The
 * loader collects entries in a table of its own and hands it over when the 18 names have each
 * appeared once; the first refused line ends the load. FormatCalibLine serves both for printing
 * and for showing a refused line to the operator.
 */
#include "acquire/hw/calib.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/textscan.h"
#include "kit/utf8.h"

namespace acquire {

// The order has to be that of Sig, because the position of a name found here is cast to Sig when
// an entry is stored.
const std::array<const char*, kCalibEntries> kCalibNames = {
    "Traum",      "TzellPt100", "Tbad",  "TbadSoll", "TOHq",  "TReakt",  "pZelle1000",
    "pZelle10",   "pSetze1000", "pSetze10", "pSat", "Flow1", "Flow2",   "Flow3",
    "Flow4",      "Flow5",      "BlitzN2", "Bltrigger"};

CalibTable::CalibTable() {
  for (std::size_t i = 0; i < e_.size(); ++i) e_[i].name = kCalibNames[i];
}

// Calculated in double and rounded to float once at the end. Offset 0, gain 18 and linear 0.4 give
// 90 + 10 = 100 at 5 V.
float PhysicalValue(const CalibEntry& e, float v) {
  const double dv = v;
  return static_cast<float>(e.offset + e.gain * dv + e.linear * dv * dv);
}

float OutputVoltage(const CalibEntry& e, float x) {
  const double dx = x;
  // Without a quadratic term the general solution below would divide by zero.
  if (e.linear == 0) return static_cast<float>((dx - e.offset) / e.gain);
  // The relation divided by linear is v^2 + 2hv = (x - offset)/linear, so v = -h ± sqrt(f). For
  // gain 18, linear 0.4 and x = 100, h is 22.5, f is 506.25 + 250 = 756.25 and v is -22.5 + 27.5 =
  // 5.
  const double h = static_cast<double>(e.gain) / (2.0 * e.linear);
  double f = h * h + (dx - e.offset) / e.linear;
  if (f < 0) f = 0;
  // The product has the sign of h. Choosing the root by it gives the solution nearer to 0 V; the
  // other one lies beyond the vertex of the parabola at -h.
  const double v = static_cast<double>(e.gain) * e.linear > 0 ? -h + std::sqrt(f) : -h - std::sqrt(f);
  return static_cast<float>(v);
}

std::string CalibHeading() { return "        name   ad   da   io  offset   gain linear.    Bemerkung"; }

std::string FormatCalibLine(const CalibEntry& e) {
  // This first blank marks a data line; without it the loader would skip the printed line as a
  // comment.
  std::string s = " ";
  // The padding counts characters, not bytes, so a name with umlauts keeps the columns in place.
  const std::size_t len = kit::utf8Length(e.name);
  if (len < 11) s.append(11 - len, ' ');
  s += e.name;
  common::AppendInt(s, e.ad, 5);
  common::AppendInt(s, e.da, 5);
  common::AppendInt(s, e.io, 5);
  s += "  ";
  // Printing rounds: offset keeps two decimals, gain three and linear four, so a table printed and
  // read again can differ beyond these places.
  common::AppendReal(s, e.offset, 6, 2);
  s += ' ';
  common::AppendReal(s, e.gain, 7, 3);
  s += ' ';
  common::AppendReal(s, e.linear, 6, 4);
  s += ' ';
  s += e.bemerkung;
  return s;
}

namespace {

// Lower case of a name: ASCII letters and the capitals code page 437 pairs with small letters.
char32_t Lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  switch (c) {
    case U'Ç': return U'ç';
    case U'Ü': return U'ü';
    case U'É': return U'é';
    case U'Ä': return U'ä';
    case U'Å': return U'å';
    case U'Æ': return U'æ';
    case U'Ö': return U'ö';
    case U'Ñ': return U'ñ';
    default: return c;
  }
}

std::string LowerName(std::u32string_view field) {
  std::u32string n(field);
  for (auto& c : n) c = Lower(c);
  return common::Trim(kit::encodeUtf8(n));  // a blank is one byte in UTF-8 and in no other character
}

// A wiring field: blanks removed, "-" is -1, otherwise a decimal integer of 16 bits.
bool IntField(std::u32string_view field, int16_t& out) {
  // out is written on success only, so a refused field keeps its former value. Blanks inside the
  // field go too: "1 2" reads as 12.
  std::string t;
  for (char32_t c : field) {
    if (c == U' ') continue;
    if (c > 127) return false;
    t += static_cast<char>(c);
  }
  if (t == "-") {
    out = -1;
    return true;
  }
  std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  // Refuses an empty field and a lone "+". The limit of six digits keeps v far from overflow
  // before the 16-bit check.
  if (i == t.size() || t.size() - i > 6) return false;
  long v = 0;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
    v = v * 10 + (t[k] - '0');
  }
  if (t[0] == '-') v = -v;
  if (v < INT16_MIN || v > INT16_MAX) return false;
  out = static_cast<int16_t>(v);
  return true;
}

std::u32string_view Cols(std::u32string_view s, std::size_t first, std::size_t n) {
  // substr throws when it starts beyond the end, so a short line has to give an empty field here.
  // The result points into s and must not outlive it.
  if (first >= s.size()) return {};
  return s.substr(first, n);
}

// Next blank-separated real of rest from pos.
bool RealField(std::u32string_view rest, std::size_t& pos, float& out) {
  while (pos < rest.size() && (rest[pos] == U' ' || rest[pos] == U'\t')) ++pos;
  // pos is left just behind the number, where the next call goes on. If it still equals b after
  // the scan, the text had run out.
  const std::size_t b = pos;
  std::string t;
  while (pos < rest.size() && rest[pos] != U' ' && rest[pos] != U'\t') {
    if (rest[pos] > 127) return false;
    t += static_cast<char>(rest[pos++]);
  }
  double v = 0;
  // The bound keeps the conversion to float within its finite range.
  if (pos == b || !common::ParseDecimal(t.data(), t.size(), v) || std::fabs(v) > 3.4028234e38) return false;
  out = static_cast<float>(v);
  return true;
}

bool IoValid(int16_t io) {
  return io == -1 || (io >= 0 && io < kIoBits) || (io >= kIoInverted && io < kIoInverted + kIoBits);
}

// Wiring the rest of the program relies on; empty when the entry is usable.
std::string RangeProblem(const CalibEntry& e, int index) {
  auto what = [&](const char* field, int16_t v, const char* range) {
    return e.name + ": " + field + " = " + common::IntToText(v) + " außerhalb " + range;
  };
  // The checks stop at the first problem, so an entry with several faults is reported for one of
  // them.
  if (e.ad < -1 || e.ad > kAdLast) return what("ad", e.ad, "-1..30");
  if (e.da < -1 || e.da > kDaLast) return what("da", e.da, "-1..11");
  if (!IoValid(e.io)) return what("io", e.io, "-1, 0..15, 1000..1015");
  // An analogue signal with no gain reads every voltage as its offset, and cannot be driven at all.
  if ((e.ad >= 0 || e.da >= 0) && !(std::isfinite(e.gain) && e.gain != 0)) return e.name + ": gain = 0";
  const Sig s = static_cast<Sig>(index);
  // io has passed IoValid by now, so a negative value can only be -1, meaning no line.
  if ((s == Sig::pSetze1000 || s == Sig::pSetze10 || s == Sig::BlitzN2 || s == Sig::Bltrigger) && e.io < 0)
    return e.name + ": keine io-Leitung";
  return {};
}

}  // namespace

CalibLine ParseCalibLine(std::string_view line) {
  CalibLine r;
  // Columns count characters, so the line is decoded first; an umlaut takes two bytes in UTF-8 but
  // one column.
  const std::u32string s = kit::decodeUtf8(line);
  r.entry.name = LowerName(Cols(s, 1, 11));
  // Evaluation stops at the first bad field and the later ones stay 0. With ad = "2x" the refused
  // line therefore shows 0 for ad, da and io.
  const bool ints = IntField(Cols(s, 12, 5), r.entry.ad) && IntField(Cols(s, 17, 5), r.entry.da) &&
                    IntField(Cols(s, 22, 5), r.entry.io);
  for (int i = 0; i < kCalibEntries; ++i) {
    if (LowerName(kit::decodeUtf8(kCalibNames[static_cast<std::size_t>(i)])) == r.entry.name) r.index = i;
  }
  if (!ints) {
    r.reason = "ad, da oder io ungültig";
    return r;
  }
  if (r.index < 0) {
    r.reason = "unbekannter Name";
    return r;
  }
  // From here on a failure has a reason the loader prints as well; the two returns above leave the
  // flag false.
  r.fieldsRead = true;
  const std::u32string_view rest = Cols(s, 27, std::u32string::npos);
  std::size_t pos = 0;
  if (!RealField(rest, pos, r.entry.offset) || !RealField(rest, pos, r.entry.gain) ||
      !RealField(rest, pos, r.entry.linear)) {
    r.reason = r.entry.name + ": offset, gain oder linear ungültig";
    return r;
  }
  // One character is skipped, so further blanks belong to the remark. At the end of the line pos
  // must stay put, or substr would throw.
  if (pos < rest.size()) ++pos;  // the separator
  r.entry.bemerkung = kit::encodeUtf8(rest.substr(pos, 20));
  // Checked after the remark is read, so that a refused line can be shown complete.
  r.reason = RangeProblem(r.entry, r.index);
  r.ok = r.reason.empty();
  return r;
}

bool LoadCalibrationText(std::string_view text, CalibTable& t, const MessageSink& sink) {
  auto say = [&](const std::string& l) {
    if (sink) sink(l);
  };
  const std::string heading = "Fehler beim Einlesen von calibr.dat in hardware:";
  if (auto eof = text.find('\x1a'); eof != std::string_view::npos) text = text.substr(0, eof);
  // Filled in place of t, which stays untouched by a load that fails.
  CalibTable loaded;
  std::array<bool, kCalibEntries> seen{};
  int matched = 0;
  const CalibEntry* duplicate = nullptr;
  // A copy, because the parsed line is gone after its turn of the loop. It holds the first
  // repeated entry, in its second appearance.
  CalibEntry dupEntry;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? end + 2 : end + 1;
    // CalibHeading also begins with a blank, so a printed heading is taken for data and refused
    // unless its first character is changed.
    if (line.empty() || line[0] != ' ') continue;
    CalibLine r = ParseCalibLine(line);
    if (!r.ok) {
      say(heading);
      say(FormatCalibLine(r.entry));
      if (r.fieldsRead) say(r.reason);  // a refused range or number; the plain cases show the line only
      return false;
    }
    const auto i = static_cast<std::size_t>(r.index);
    if (seen[i] && duplicate == nullptr) {
      dupEntry = r.entry;
      duplicate = &dupEntry;
    }
    seen[i] = true;
    loaded[static_cast<Sig>(r.index)] = r.entry;
    ++matched;
  }
  // Each matched line has a valid index, so 18 lines without a repeat cover the 18 signals. The
  // messages below spell out this number and must follow kCalibEntries.
  if (matched == kCalibEntries && duplicate == nullptr) {
    t = loaded;
    return true;
  }
  say(heading);
  if (matched < kCalibEntries) {
    say(common::IntToText(static_cast<int16_t>(matched)) + " Zeilen statt 18 gefunden (vgl. hardware)");
  } else if (matched > kCalibEntries) {
    // Capped before the cast, which could not hold a larger count in 16 bits.
    say(common::IntToText(static_cast<int16_t>(std::min(matched, 32767))) + " Zeilen statt 18 gefunden (Zeile doppelt?)");
  } else {
    // Eighteen lines, but one name twice: an entry is missing.
    say(FormatCalibLine(*duplicate));
    say("(Zeile doppelt?)");
  }
  return false;
}

bool LoadCalibrationFile(const std::string& path, CalibTable& t, const MessageSink& sink) {
  std::string text, why;
  const common::ReadStatus st = common::ReadRegularFile(path, text, &why);
  if (st != common::ReadStatus::ok) {
    // Calling an empty std::function throws, so without a sink the failure is told by the return
    // value alone.
    if (!sink) return false;
    if (st != common::ReadStatus::missing) {
      sink(path + ": " + why);
      return false;
    }
    sink(path + " not found");
    // Where to find one: the example files of the sources this program was built from.
    sink(std::string("example files (calibr.dat, demo_calibr.dat, antoine.dat): ") + FPK_EXAMPLES_DIR);
    return false;
  }
  return LoadCalibrationText(text, t, sink);
}

}  // namespace acquire
