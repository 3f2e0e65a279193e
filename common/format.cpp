#include "common/format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <clocale>
#include <locale.h>
#include <filesystem>
#include <limits>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

constexpr int kMaxText = 80;
constexpr int kExactPow = 27;  // 10^0..10^27 are exact in long double

long double Pow10(int n) {
  static const auto table = [] {
    std::array<long double, kExactPow + 1> t{};
    t[0] = 1.0L;
    for (int i = 1; i <= kExactPow; ++i) t[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(i - 1)] * 10.0L;
    return t;
  }();
  if (n >= 0 && n <= kExactPow) return table[static_cast<std::size_t>(n)];
  return std::pow(10.0L, static_cast<long double>(n));
}

// x / 10^n, using an exact power where one exists.
long double DivPow10(long double x, int n) {
  if (n < 0 && -n <= kExactPow) return x * Pow10(-n);
  return x / Pow10(n);
}

// Round to the nearest integer, ties to even (the default rounding mode).
long double RoundEven(long double x) { return std::rint(x); }

static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double expected");

// floor(x) for 0 <= x < 2^63, exact. A cast would switch the x87 rounding mode twice, which
// is slow; in x + 2^63 the 64-bit mantissa holds 2^63 plus x rounded to the nearest integer.
unsigned long long Floor63(long double x) {
  const long double shifted = x + 0x1p63L;
  unsigned long long bits;
  std::memcpy(&bits, &shifted, sizeof bits);  // the mantissa is the first 8 bytes
  unsigned long long n = bits - (1ULL << 63);
  if (static_cast<long double>(static_cast<long long>(n)) > x) --n;
  return n;
}

// |x| rounded half away from zero, for 0 <= x < 2^62; exact, without a library call.
long long RoundAway(long double ax) {
  const auto whole = static_cast<long long>(Floor63(ax));
  return whole + (ax - static_cast<long double>(whole) >= 0.5L ? 1 : 0);
}

// rint(log10(x) - offset) for x > 0, as computed with log10l. The result changes where x
// crosses 10^(k + offset - 0.5); `bounds` holds those points for k = -kSpan..kSpan. Away from
// them by far more than the error of log10l and of the table, the table decides alone.
constexpr int kSpan = 60;
constexpr std::size_t kBounds = 2 * kSpan + 1;
struct Bounds {
  std::array<long double, kBounds> at, above, below;  // the points, and a margin either side
};

Bounds MakeBounds(long double offset) {
  constexpr long double kMargin = 1e-12L;
  Bounds b{};
  for (std::size_t i = 0; i < kBounds; ++i) {
    b.at[i] = std::pow(10.0L, static_cast<long double>(static_cast<int>(i) - kSpan) + offset - 0.5L);
    b.above[i] = b.at[i] * (1 + kMargin);
    b.below[i] = b.at[i] * (1 - kMargin);
  }
  return b;
}

int RoundedLog10(long double x, long double offset, const Bounds& b) {
  if (x >= b.at[1] && x < b.at[2 * kSpan - 1]) {
    // The binary exponent from the bits (x is normal here): x >= 2^(e2-1), so the point one
    // below floor((e2-1) log10(2)) is not above x; step up from there.
    std::uint16_t signExp;
    std::memcpy(&signExp, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof signExp);
    const int e2 = (signExp & 0x7FFF) - 16382;
    const int scaled = (e2 - 1) * 30103;
    const int decade = (scaled >= 0 ? scaled : scaled - 99999) / 100000;  // rounded down
    auto i = static_cast<std::size_t>(std::clamp(decade - 1 + kSpan, 0, 2 * kSpan - 2));
    while (x >= b.at[i + 1]) ++i;  // stops below the top, as x < at[2 * kSpan - 1]
    if (x >= b.above[i] && x < b.below[i + 1]) return static_cast<int>(i) - kSpan;
  }
  return static_cast<int>(RoundEven(std::log10(x) - offset));
}

void PadLeft(std::string& out, std::size_t start, int width) {
  std::size_t len = out.size() - start;
  if (width > 0 && len < static_cast<std::size_t>(width))
    out.insert(start, static_cast<std::size_t>(width) - len, ' ');
}

// Digits of |x| rounded half away from zero to `decimals` places, exactly: prints far more
// digits than asked and rounds that text.
std::string ExactDigits(long double ax, int decimals) {
  const int extra = 40;
  // The largest long double has 4933 integer digits; decimals are at most kMaxText.
  char buf[5200];
  int n = std::snprintf(buf, sizeof buf, "%.*Lf", decimals + extra, ax);
  std::string s(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
  std::size_t dot = s.find('.');
  std::string digits = s.substr(0, dot) + s.substr(dot + 1, static_cast<std::size_t>(decimals));
  bool up = s[dot + 1 + static_cast<std::size_t>(decimals)] >= '5';
  for (std::size_t i = digits.size(); up && i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      up = false;
    }
  }
  if (up) digits.insert(digits.begin(), '1');
  return digits;  // integer digits followed by `decimals` fraction digits
}

}  // namespace

std::string IntToText(int16_t n) { return std::to_string(n); }

void AppendInt(std::string& out, long long n, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  auto len = static_cast<int>(res.ptr - buf);
  if (len < width) out.append(static_cast<std::size_t>(width - len), ' ');
  out.append(buf, res.ptr);
}

void AppendReal(std::string& out, long double x, int width, int decimals) {
  if (!std::isfinite(x)) {
    const std::size_t start = out.size();
    out += std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
    PadLeft(out, start, width);
    return;
  }
  decimals = std::clamp(decimals, 0, kMaxText);
  const long double ax = std::fabs(x);
  if (decimals == 0 && ax < 1e18L) {  // whole numbers, the bulk of a decay file: exact and quick
    const long long r = RoundAway(ax);
    AppendInt(out, x < 0 ? -r : r, width);
    return;
  }
  char buf[32];
  std::string slow;
  const char* digits = nullptr;
  std::size_t ndig = 0;
  const long double s = decimals <= 18 ? ax * Pow10(decimals) : 0;
  if (decimals <= 18 && s < 1e18L) {
    const unsigned long long floor = Floor63(s);
    const long double whole = static_cast<long double>(static_cast<long long>(floor));
    long double frac = s - whole;
    if (std::fabs(frac - 0.5L) > s * 1e-18L + 1e-30L) {
      const unsigned long long r = frac > 0.5L ? floor + 1 : floor;
      auto res = std::to_chars(buf, buf + sizeof buf, r);
      digits = buf;
      ndig = static_cast<std::size_t>(res.ptr - buf);
    }
  }
  if (digits == nullptr) {
    slow = ExactDigits(ax, decimals);
    digits = slow.data();
    ndig = slow.size();
  }
  // Zeros in front so that there is one integer digit at least.
  const auto dec = static_cast<std::size_t>(decimals);
  const std::size_t zeros = ndig <= dec ? dec + 1 - ndig : 0;
  const bool minus = x < 0 && std::any_of(digits, digits + ndig, [](char c) { return c != '0'; });
  const std::size_t intLen = zeros + ndig - dec;
  const std::size_t len = (minus ? 1 : 0) + intLen + (dec > 0 ? 1 + dec : 0);
  if (width > 0 && len < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - len, ' ');
  if (minus) out += '-';
  // zeros and digits, with the point after intLen of them
  const std::size_t intZeros = std::min(zeros, intLen);
  out.append(intZeros, '0');
  out.append(digits, intLen - intZeros);
  if (dec > 0) {
    out += '.';
    out.append(zeros - intZeros, '0');
    out.append(digits + (intLen - intZeros), ndig - (intLen - intZeros));
  }
}

std::string FormatReal(long double x, int width, int decimals) {
  std::string s;
  AppendReal(s, x, width, decimals);
  return s;
}

std::string ColumnReal(long double x, int width, int decimals) {
  std::string fixed = FormatReal(x, width, decimals);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (fixed.size() <= 2 * w || !std::isfinite(x)) return fixed;
  std::string e;
  for (int p = std::max(width, 1); p >= 1; --p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*LE", p, x);  // "1.23E+24"
    const std::string text(buf);
    const std::size_t at = text.find('E');
    e = text.substr(0, at + 1) + std::to_string(std::stoi(text.substr(at + 1)));
    if (e.size() <= w) break;
  }
  if (e.size() < w) e.insert(0, w - e.size(), ' ');
  return e;
}

void AppendColumn(std::string& out, long double x, int width, int decimals) {
  const std::string text = ColumnReal(x, width, decimals);
  if (!out.empty() && out.back() != ' ' && text.front() != ' ') out += ' ';
  out += text;
}

std::string FormatValueError(long double value, long double error) {
  if (!std::isfinite(value) || !std::isfinite(error)) return "  " + FormatReal(value + error, 0, 0);
  long double d = std::fabs(value);
  if (d == 0) {
    if (error == 0) return "   0 ";
    d = std::fabs(error);
  }
  static const Bounds qBounds = MakeBounds(0.49L), rBounds = MakeBounds(1.07L);
  const int q = RoundedLog10(d, 0.49L, qBounds);
  if (error == 0) error = -d / 100;
  int r = RoundedLog10(std::fabs(error), 1.07L, rBounds);
  if (q < r) r = q;
  std::string out = "  ";
  auto errorDigits = [&] {
    out += '(';
    AppendReal(out, DivPow10(std::fabs(error), r), 0, 0);
    out += ')';
  };
  if (d >= 100000 || d < 0.01L) {
    AppendReal(out, DivPow10(value, q), 1, q - r);
    if (error >= 0) errorDigits();
    out += 'E';
    AppendInt(out, q, 0);
  } else {
    if (r > 0) {
      value = RoundEven(DivPow10(value, r)) * Pow10(r);
      r = 0;
    }
    AppendReal(out, value, 2, -r);
    if (error >= 0) errorDigits();
  }
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}


namespace {

// Opens name for reading when it is a regular file; -1 otherwise, with the status and reason.
int OpenRegular(std::string_view name, ReadStatus& status, std::string* why) {
  auto fail = [&](ReadStatus st, const char* reason) {
    status = st;
    if (why != nullptr) *why = reason;
    return -1;
  };
  const std::string path(name);
  // O_NONBLOCK lets the open of a FIFO return at once; on a regular file it does nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return errno == ENOENT ? fail(ReadStatus::missing, "not found") : fail(ReadStatus::failed, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ReadStatus::notRegular, "not a regular file");
  }
  status = ReadStatus::ok;
  return fd;
}

}  // namespace

ReadStatus ProbeRegularFile(std::string_view name, std::string* why) {
  ReadStatus status = ReadStatus::ok;
  const int fd = OpenRegular(name, status, why);
  if (fd >= 0) ::close(fd);
  return status;
}

ReadStatus ReadRegularFile(std::string_view name, std::string& text, std::string* why, std::size_t maxBytes) {
  text.clear();
  ReadStatus status = ReadStatus::ok;
  const int fd = OpenRegular(name, status, why);
  if (fd < 0) return status;
  auto fail = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    ::close(fd);
    text.clear();
    return ReadStatus::failed;
  };
  const std::string tooLarge = "more than " + std::to_string(maxBytes) + " bytes";
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > maxBytes) return fail(tooLarge);
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) return fail(tooLarge);  // it grew while being read
  }
  ::close(fd);
  return ReadStatus::ok;
}

bool FileExists(std::string_view name) { return ProbeRegularFile(name) == ReadStatus::ok; }

std::string WithExtension(const std::string& name, const std::string& ext) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + "." + ext;
  return name.substr(0, dot + 1) + ext;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ea || eb) return false;
  // Neither exists yet: the same place when the paths agree once the folders that exist are
  // resolved ("./x" and "x", "d/../x").
  namespace fs = std::filesystem;
  std::error_code ca, cb;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ca), ca), pb = fs::weakly_canonical(fs::absolute(b, cb), cb);
  return ca || cb ? a == b : pa == pb;
}

std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  if (!s.empty() && s.back() == ',') out.push_back("");
  return out;
}

std::string Trim(std::string_view text) {
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(text.substr(a, text.find_last_not_of(' ') - a + 1));
}

std::string TrimLeft(std::string_view text) {
  const size_t a = text.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(text.substr(a));
}

std::optional<long double> ToReal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string s(text);
  char* end = nullptr;
  const long double v = ::strtold_l(s.c_str(), &end, cLocale);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool ToReal(std::string_view text, long double& v) {
  const std::optional<long double> x = ToReal(text);
  if (x) v = *x;
  return x.has_value();
}

bool ToReal(std::string_view text, float& v) {
  const std::optional<long double> x = ToReal(text);
  if (!x || std::fabs(*x) > 3.4e38L) return false;
  v = static_cast<float>(*x);
  return true;
}

long double FieldReal(std::string_view text, bool decimalComma) {
  std::string t = Trim(text);
  if (decimalComma) std::replace(t.begin(), t.end(), ',', '.');
  return ToReal(t).value_or(0.0L);
}

}  // namespace common
