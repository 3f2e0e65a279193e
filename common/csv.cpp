/*
 * Writes cells as CSV text through std::to_chars, whose output does not depend on the locale and
 * needs no chosen precision, so a decimal comma can't split a number into two cells.
 */
#include "common/csv.h"

#include <charconv>
#include <cmath>

namespace common {

double FloatAsDecimal(float f) {
  if (!std::isfinite(f)) return f;
  char buf[32];
  // The float overload has to choose the digits: widened to double first, 100.2f would come out as
  // 100.19999694824219.
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

CsvCell Real(std::optional<long double> v) {
  if (!v || !std::isfinite(*v)) return {};
  return static_cast<double>(*v);
}

std::string CsvText(const CsvCell& c) {
  if (const auto* i = std::get_if<int64_t>(&c)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&c)) {
    if (!std::isfinite(*d)) return {};
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, r.ptr);
  }
  const auto* s = std::get_if<std::string>(&c);
  if (s == nullptr) return {};
  if (s->find_first_of(",\"\r\n") == std::string::npos) return *s;
  std::string out = "\"";
  for (char ch : *s) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + '"';
}

}  // namespace common
