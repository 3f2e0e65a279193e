/*
 * Turns three small settings files into text or bytes and back. Each Format function builds the
 * whole content in memory, and its Parse partner fills a caller's struct and returns an empty
 * string or a one-line reason in German. A parser stores values as it goes, so a failure can leave
 * the struct partly updated. The two text parsers walk the content with a shared position that
 * NextLine advances, and Reals splits a line into numbers. Only ReadStartPointFile touches the
 * disk.
 */
#include "multifit/core/files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "common/format.h"
#include "multifit/curves/rates.h"

namespace multifit {

namespace {

void PutFloat(std::string& out, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int b = 0; b < 4; ++b) out += static_cast<char>((u >> (8 * b)) & 0xFF);
}

// The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// higher bits. The caller must make sure that four bytes exist from at.
float GetFloat(const std::string& in, size_t at) {
  uint32_t u = 0;
  for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(b)])) << (8 * b);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// Reads whitespace-separated reals from a line; stops at the first token that is not one.
class Reals {
 public:
  // The stream holds its own copy of the line, so a temporary from NextLine may be passed in.
  explicit Reals(const std::string& line) : in_(line) {}
  bool Next(long double& v) {
    std::string tok;
    if (!(in_ >> tok)) return false;
    char* end = nullptr;
    long double x = std::strtold(tok.c_str(), &end);
    // The whole token: one with a 0 byte in it is no number (it was read as its part before).
    if (end != tok.c_str() + tok.size() || tok.empty() || !std::isfinite(x)) return false;
    v = x;
    return true;
  }

 private:
  std::istringstream in_;
};

// Accepts LF and CRLF. pos ends at most at text.size(), so a call at the end of the text yields an
// empty line and substr does not throw.
std::string NextLine(const std::string& text, size_t& pos) {
  size_t e = text.find('\n', pos);
  std::string line = text.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
  pos = e == std::string::npos ? text.size() : e + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

constexpr const char* kCrLf = "\r\n";

}  // namespace

std::string FormatPtEnv(const PtWindows& w) {
  std::string out;
  for (float v : {w.overview.lnLow, w.overview.lnHigh, w.overview.Tlow, w.overview.Thigh, w.selection.pLow,
                  w.selection.pHigh, w.selection.Tlow, w.selection.Thigh})
    PutFloat(out, v);
  return out;
}

std::string ParsePtEnv(const std::string& bytes, PtWindows& w) {
  // Must list the fields in the same order as FormatPtEnv, since the file carries no names.
  float* v[] = {&w.overview.lnLow, &w.overview.lnHigh, &w.overview.Tlow,    &w.overview.Thigh,
                &w.selection.pLow, &w.selection.pHigh, &w.selection.Tlow, &w.selection.Thigh};
  // Only whole singles count: 18 bytes give n = 4, so the overview is filled and the last two
  // bytes are ignored.
  size_t n = bytes.size() / 4;
  for (size_t k = 0; k < 8 && k < n; ++k) *v[k] = GetFloat(bytes, 4 * k);
  if (n >= 8) return {};
  return "nur " + std::to_string(bytes.size()) + " von 32 Bytes";
}

// Sign or blank, 17 digits, the point and a two-digit exponent fill the 23 characters; a longer
// exponent widens the field, so callers put a blank between numbers.
std::string Sci23(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%23.16LE", v);
  return buf;
}

std::string FormatEnv(const EnvSettings& s) {
  const plotcore::MultiDisplayConsts& d = s.display;
  return s.decReadName + kCrLf + s.dumpName + kCrLf + s.startPointName + kCrLf + Sci23(d.logRange) + " " +
         Sci23(d.bandRange) + " " + Sci23(d.curveOffset) + " " + Sci23(d.spreizung) + kCrLf;
}

std::string ParseEnv(const std::string& text, EnvSettings& s) {
  size_t pos = 0;
  std::string* names[] = {&s.decReadName, &s.dumpName, &s.startPointName};
  for (int k = 0; k < 3; ++k) {
    // An empty line still counts as a name; only the end of the text counts as missing.
    if (pos >= text.size()) return "Zeile " + std::to_string(k + 1) + " fehlt";
    std::string line = NextLine(text, pos);
    if (line.size() > kMaxNameLength)
      return "Zeile " + std::to_string(k + 1) + " länger als " + std::to_string(kMaxNameLength) + " Bytes";
    *names[k] = std::move(line);
  }
  Reals r(NextLine(text, pos));
  float* v[] = {&s.display.logRange, &s.display.bandRange, &s.display.curveOffset, &s.display.spreizung};
  for (int k = 0; k < 4; ++k) {
    long double x;
    // The limit lies just below the largest float, so the cast below cannot overflow.
    if (!r.Next(x) || std::fabs(x) > 3.4e38L) return "Zahl " + std::to_string(k + 1) + " in Zeile 4 nicht lesbar";
    *v[k] = static_cast<float>(x);
  }
  return {};
}

std::string FormatStartPoint(const StartPoint& p) {
  std::string out = Sci23(p.rate[1]) + " " + Sci23(p.rate[2]) + " " + Sci23(p.rate[3]) + kCrLf;
  out += Sci23(p.rate[4]) + " " + Sci23(p.rate[5]) + " " + Sci23(p.rate[6]) + " " + Sci23(p.rate[7]) + kCrLf;
  for (int k = 1; k <= 8; ++k) out += p.kFree[static_cast<size_t>(k)] ? 'f' : ' ';
  return out;
}

std::string ParseStartPoint(const std::string& text, StartPoint& p) {
  const StartPoint defaults;
  // The start-value screen's ranges hold for the file too: a value outside keeps its default
  // (a fitted value outside them can be written, but is no start value).
  std::string outside;
  // Resets a refused value to the built-in default, because p may hold other values from the
  // caller. Reading goes on, and the messages collect in outside.
  auto take = [&](int k, long double x) {
    const auto uk = static_cast<size_t>(k);
    if (x >= kRateLow[uk] && x <= kRateHigh[uk]) {
      p.rate[uk] = x;
      return;
    }
    char what[160];
    std::snprintf(what, sizeof what, "%s%s = %.4Lg ausserhalb %Lg..%Lg", outside.empty() ? "" : "; ", kRateLabels[uk], x,
                  kRateLow[uk], kRateHigh[uk]);
    outside += what;
    p.rate[uk] = defaults.rate[uk];
  };
  size_t pos = 0;
  int k = 1;
  for (int line = 1; line <= 2; ++line) {
    Reals r(NextLine(text, pos));
    // k runs on across the lines, 1..3 and then 4..7. Surplus numbers on a line are ignored, as
    // each line gets its own reader.
    for (const int last = line == 1 ? 3 : 7; k <= last; ++k) {
      long double x;
      if (!r.Next(x)) {
        for (int j = k; j <= kRates; ++j) p.rate[static_cast<size_t>(j)] = defaults.rate[static_cast<size_t>(j)];
        p.kFree = defaults.kFree;
        return "Wert " + std::to_string(k) + " in Zeile " + std::to_string(line) + " nicht lesbar" +
               (outside.empty() ? "" : "; " + outside);
      }
      take(k, x);
    }
  }
  // Missing characters at the end of the file read as fixed.
  for (int j = 1; j <= kFlags; ++j) {
    // pos now stands at the first flag. Flags go by position because a blank means fixed: " f"
    // fixes flag 1 and frees flag 2.
    size_t at = pos + static_cast<size_t>(j - 1);
    p.kFree[static_cast<size_t>(j)] = at < text.size() && text[at] == 'f';
  }
  return outside;
}


std::string ReadStartPointFile(const std::string& name, StartPoint& p) {
  std::string text, why;
  // A failed read returns before parsing, so p stays untouched.
  if (common::ReadRegularFile(name, text, &why, kStartPointMaxBytes) != common::ReadStatus::ok)
    return "cannot read " + name + ": " + why;
  why = ParseStartPoint(text, p);
  return why.empty() ? why : name + ": " + why;
}

}  // namespace multifit
