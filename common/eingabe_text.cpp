/*
 * Turns typed answers into numbers or decisions without touching screen or keyboard. The parsers
 * check the whole text and return an empty optional for anything malformed or out of range, which
 * lets the dialogues tell a refused answer from a real 0. The two Normalise functions run before
 * ParseReal, which knows only the decimal point and needs a digit in front of it.
 */
#include "common/eingabe_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "kit/utf8.h"

namespace common {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

template <typename Int>
std::optional<Int> parseInt(std::string_view text) {
  std::string_view s = skipBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
  }
  long long v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    // Stopping here keeps v far from overflow however long the input is. The limit is max + 1 so
    // that the lowest value passes: for 16 bits "-32768" reaches 32768 and is then negated, while
    // "32768" gets through the loop and fails the final range test.
    if (v > static_cast<long long>(std::numeric_limits<Int>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) return std::nullopt;
  return static_cast<Int>(v);
}

// Length of a run of digits at the start of s.
size_t digits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  return n;
}

}  // namespace

std::optional<int16_t> ParseInt16(std::string_view text) { return parseInt<int16_t>(text); }
std::optional<int32_t> ParseInt32(std::string_view text) { return parseInt<int32_t>(text); }

// The syntax is walked by hand first because from_chars would accept a valid beginning such as the
// 12 of "12x", and also "inf" or "nan". For "-1.5e3" i goes 1, 2, 4, 6 and so reaches the end.
std::optional<float> ParseReal(std::string_view text) {
  const std::string_view s = skipBlanks(text);
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  const size_t intDigits = digits(s.substr(i));
  if (intDigits == 0) return std::nullopt;
  i += intDigits;
  if (i < s.size() && s[i] == '.') i += 1 + digits(s.substr(i + 1));
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t expDigits = digits(s.substr(j));
    if (expDigits == 0) return std::nullopt;
    i = j + expDigits;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0.0;  // from_chars ignores the locale: the point is always the decimal point
  // from_chars does not accept a leading plus sign.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  if (std::from_chars(first, s.data() + s.size(), v).ec != std::errc()) return std::nullopt;
  // 1e39 is a finite double but too large for a float, and converting it would be undefined.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(v);
}

std::string NormaliseReal(std::string text) {
  if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  if (text.starts_with('.')) return std::string("0").append(text);
  if (text.starts_with("-.")) return std::string("-0").append(text, 1);
  return text;
}

// Unlike NormaliseReal, this adds the zero only for a leading comma: ",5" becomes "0.5", but ".5"
// and "-,5" still lack the digit ParseReal requires.
std::string NormaliseRangeReal(std::string text) {
  if (const size_t comma = text.find(','); comma != std::string::npos) {
    text[comma] = '.';
    if (comma == 0) return std::string("0").append(text);
  }
  return text;
}

std::optional<bool> YesNoAnswer(std::string_view answer, bool defaultYes) {
  if (answer.empty()) return defaultYes;
  if (answer == "N" || answer == "n") return false;
  if (answer == "J" || answer == "j" || answer == "Y" || answer == "y") return true;
  return std::nullopt;
}

// Characters as the kit's decoder sees them (a stray byte is one), so a text never counts
// shorter here than on the screen.
std::string Cut(std::string_view text, size_t n) { return std::string(text.substr(0, kit::utf8PrefixBytes(text, n))); }

size_t CharCount(std::string_view text) { return kit::utf8Length(text); }

}  // namespace common
