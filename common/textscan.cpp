#include "common/textscan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

constexpr std::size_t kBufSize = 1 << 18;
constexpr int kCtrlZ = 26;

// Byte classes: part of a token, blank (codes 0..32 other than line ends), line end.
enum : unsigned char { kTok, kBlank, kEol };
constexpr auto kClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c <= 32; ++c) t[static_cast<std::size_t>(c)] = kBlank;
  t['\r'] = t['\n'] = kEol;
  return t;
}();

// Digits at p, p < e: their count (0..7) and value, eight bytes at a time; 8 when there are
// eight digits or more (then the value is not set).
[[gnu::always_inline]] inline int EightDigits(const unsigned char* p, unsigned long long& value) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  // A byte is a digit when its high nibble is 3 and stays 3 with 6 added; a carry out of a
  // byte only disturbs the bytes after the first non-digit.
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
  const std::uint64_t bad = ((w & kHigh) ^ kThrees) | (((w + 0x0606060606060606ull) & kHigh) ^ kThrees);
  if (bad == 0) return 8;
  const int n = __builtin_ctzll(bad) / 8;
  if (n == 0) return 0;
  // Digit values with the first digit in the lowest byte; shifted up, zeros lead.
  std::uint64_t d = (w - kThrees) << (8 * (8 - n));
  d = d * 10 + (d >> 8);
  d = ((d & 0x000000FF000000FFull) * 0x000F424000000064ull + ((d >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull) >> 32;
  value = static_cast<std::uint32_t>(d);
  return n;
}

// A whole number of at most 15 digits after blanks and line ends at p, when it and the byte
// after it lie before e: its value, the line ends passed added to line, and the position
// after it. nullptr (nothing changed) for anything else, which the full reader then takes.
[[gnu::always_inline]] inline const unsigned char* ScanWhole(const unsigned char* p, const unsigned char* e, long& line, double& v) {
  long lines = 0;
  for (;; ++p) {
    if (p == e) return nullptr;
    const unsigned char c = *p;
    if (c > 32) break;
    if (c == '\n') {
      ++lines;
    } else if (c == '\r') {
      if (p + 1 == e) return nullptr;
      if (p[1] == '\n') ++p;
      ++lines;
    }
  }
  const bool neg = *p == '-';
  if (neg) ++p;
  const unsigned char* first = p;
  unsigned long long m = 0;
  int n = e - p >= 8 ? EightDigits(p, m) : 8;
  if (n < 8) {
    p += n;
  } else {
    m = 0;
    for (; p != e && static_cast<unsigned>(*p - '0') <= 9; ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  }
  if (p == first || p - first > 15 || p == e || *p > 32) return nullptr;
  const auto x = static_cast<double>(m);  // below 10^15: exact and within kFloatTextLimit
  v = neg ? -x : x;
  line += lines;
  return p;
}

}  // namespace

TextScan::~TextScan() { Close(); }

bool TextScan::Open(const std::string& path, std::string* why) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  // A FIFO, device or directory would block, never end or fail later: only regular files are
  // read. O_NONBLOCK let the open of a FIFO return; on a regular file it does nothing.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = "not a regular file";
    errno = EINVAL;
    return false;
  }
  fd_ = fd;
  buf_.resize(kBufSize);
  base_ = 0;
  pos_ = len_ = 0;
  end_ = false;
  ctrlZ_ = false;
  line_ = 1;
  error_.clear();
  return true;
}

void TextScan::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = true;
  pos_ = len_ = 0;
}

bool TextScan::Refill() {
  if (end_) return false;
  const std::size_t keep = len_ - pos_;
  if (pos_ > 0 && keep > 0) std::memmove(buf_.data(), buf_.data() + pos_, keep);
  base_ += static_cast<int64_t>(pos_);
  pos_ = 0;
  len_ = keep;
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + len_, buf_.size() - len_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) Fail("Lesefehler");
    end_ = true;
    return false;
  }
  // Character 26 ends the data: cut the buffer there and read no further.
  unsigned char* fresh = buf_.data() + len_;
  auto got = static_cast<std::size_t>(n);
  if (const void* z = std::memchr(fresh, kCtrlZ, got)) {
    got = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - fresh);
    end_ = true;
    ctrlZ_ = true;
  }
  len_ += got;
  return got > 0;
}

bool TextScan::SeekTo(int64_t offset, long line) {
  if (fd_ < 0 || offset < 0) return false;
  const int64_t bufEnd = base_ + static_cast<int64_t>(len_);
  if (offset >= base_ && offset <= bufEnd) {
    pos_ = static_cast<std::size_t>(offset - base_);
  } else if (ctrlZ_ && offset > bufEnd) {
    return false;
  } else {
    if (::lseek(fd_, offset, SEEK_SET) != offset) return false;
    base_ = offset;
    pos_ = len_ = 0;
    end_ = false;
  }
  line_ = line;
  return true;
}

void TextScan::Fail(const std::string& what) {
  if (error_.empty()) error_ = "Zeile " + std::to_string(line_) + ": " + what;
}

bool TextScan::AtEnd() { return Peek() < 0; }

void TextScan::LineEnd(int c) {
  ++pos_;
  if (c == '\r' && Peek() == '\n') ++pos_;
  ++line_;
}

bool TextScan::SkipLine() {
  if (pos_ == len_ && !Refill()) return false;
  for (;;) {
    const unsigned char* b = buf_.data();
    std::size_t i = pos_;
    while (i < len_ && kClass[b[i]] != kEol) ++i;
    pos_ = i;
    if (i < len_) {
      LineEnd(b[i]);
      return true;
    }
    if (!Refill()) return true;
  }
}

bool TextScan::SeekEoln() {
  for (;;) {
    const unsigned char* b = buf_.data();
    while (pos_ < len_ && kClass[b[pos_]] == kBlank) ++pos_;
    if (pos_ < len_) return kClass[b[pos_]] == kEol;
    if (!Refill()) return true;
  }
}

bool TextScan::SeekEof() {
  for (;;) {
    while (pos_ < len_) {
      const unsigned char c = buf_[pos_];
      const unsigned char cls = kClass[c];
      if (cls == kTok) return false;
      if (cls == kBlank) {
        ++pos_;
      } else {
        LineEnd(c);
      }
    }
    if (!Refill()) return true;
  }
}

bool TextScan::LineEquals(const char* text) {
  const char* t = text;
  bool same = true;
  int c = Peek();
  for (; c >= 0 && kClass[static_cast<std::size_t>(c)] != kEol; c = Peek()) {
    if (same && *t != '\0' && *t == static_cast<char>(c)) {
      ++t;
    } else {
      same = false;
    }
    ++pos_;
  }
  if (c >= 0) LineEnd(c);
  return same && *t == '\0';
}

bool TextScan::Token() {
  if (failed()) return false;
  if (SeekEof()) {
    Fail("Dateiende");
    return false;
  }
  // The whole token, and the byte that decides whether it is too long, in the buffer.
  while (len_ - pos_ <= kMaxToken && Refill()) {
  }
  const unsigned char* b = buf_.data() + pos_;
  const std::size_t lim = std::min(len_ - pos_, kMaxToken + 1);
  std::size_t n = 0;
  while (n < lim && kClass[b[n]] == kTok) ++n;
  if (n > kMaxToken) {
    pos_ += kMaxToken;
    Fail("Zahl zu lang");
    return false;
  }
  tok_ = reinterpret_cast<const char*>(b);
  tokLen_ = n;
  pos_ += n;
  return true;
}

bool TextScan::Int(long& v, long lo, long hi) {
  if (failed()) return false;
  // Small whole numbers in range straight from the buffer; the rest, and every message, below.
  const unsigned char* b = buf_.data();
  long line = line_;
  double x = 0;
  const unsigned char* after = ScanWhole(b + pos_, b + len_, line, x);
  if (after != nullptr && std::fabs(x) < 1e9 && x >= static_cast<double>(lo) && x <= static_cast<double>(hi)) {
    pos_ = static_cast<std::size_t>(after - b);
    line_ = line;
    v = static_cast<long>(x);
    return true;
  }
  if (!Token()) return false;
  std::size_t i = (tok_[0] == '-' || tok_[0] == '+') ? 1 : 0;
  if (i == tokLen_) {
    Fail("keine ganze Zahl: " + TokenText());
    return false;
  }
  long long n = 0;
  for (std::size_t k = i; k < tokLen_; ++k) {
    char c = tok_[k];
    if (c < '0' || c > '9') {
      Fail("keine ganze Zahl: " + TokenText());
      return false;
    }
    if (n < 1000000000LL) n = n * 10 + (c - '0');  // saturates far beyond any range asked for
  }
  if (tok_[0] == '-') n = -n;
  if (n < lo || n > hi) {
    Fail(TokenText() + " ausserhalb " + std::to_string(lo) + ".." + std::to_string(hi));
    return false;
  }
  v = static_cast<long>(n);
  return true;
}

bool TextScan::Real(double& v) {
  if (failed()) return false;
  const unsigned char* b = buf_.data();
  if (const unsigned char* after = ScanWhole(b + pos_, b + len_, line_, v)) {
    pos_ = static_cast<std::size_t>(after - b);
    return true;
  }
  if (!Token()) return false;
  if (!ParseDecimal(tok_, tokLen_, v)) {
    Fail("keine Zahl: " + TokenText());
    return false;
  }
  if (std::fabs(v) > kFloatTextLimit) {
    Fail("Zahl zu gross: " + TokenText());
    return false;
  }
  return true;
}

bool TextScan::Reals(double* v, std::size_t n) {
  if (failed()) return false;
  for (std::size_t k = 0; k < n;) {
    // Position and line count in locals while the numbers come from the buffer.
    const unsigned char* b = buf_.data();
    const unsigned char* p = b + pos_;
    const unsigned char* const e = b + len_;
    long line = line_;
    while (k < n) {
      const unsigned char* after = ScanWhole(p, e, line, v[k]);
      if (after == nullptr) break;
      p = after;
      ++k;
    }
    pos_ = static_cast<std::size_t>(p - b);
    line_ = line;
    if (k < n && !Real(v[k++])) return false;
  }
  return true;
}

void TextScan::RestOfLine(std::string& out, std::size_t keep) {
  out.clear();
  if (failed()) return;
  SeekEoln();  // codes 0..32 in front
  for (;;) {
    const unsigned char* b = buf_.data();
    std::size_t i = pos_;
    while (i < len_ && kClass[b[i]] != kEol) ++i;
    if (out.size() < keep) out.append(reinterpret_cast<const char*>(b + pos_), std::min(i - pos_, keep - out.size()));
    pos_ = i;
    if (i < len_ || !Refill()) break;
  }
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
  if (pos_ < len_) LineEnd(buf_[pos_]);
}

bool ParseDecimal(const char* s, std::size_t n, double& v) {
  // Powers of ten exact in double; with at most 15 digits the quotient is correctly rounded.
  static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  unsigned long long m = 0;
  int digits = 0, fracDigits = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) m = m * 10 + static_cast<unsigned>(s[i] - '0');
  if (i < n && s[i] == '.') {
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits, ++fracDigits)
      m = m * 10 + static_cast<unsigned>(s[i] - '0');
  }
  if (digits == 0) return false;
  bool exponent = false;
  int e10 = 0;  // the written exponent, held at 1000 at most
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    bool negExp = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    std::size_t start = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) e10 = std::min(e10 * 10 + (s[i] - '0'), 1000);
    if (i == start) return false;
    if (negExp) e10 = -e10;
  }
  if (i != n) return false;
  // With at most 15 digits and a power of ten up to 10^22, both exact in double, one
  // multiplication or division rounds correctly, as from_chars and strtod do.
  const int scale = e10 - fracDigits;
  if (!exponent && digits <= 15) {
    v = static_cast<double>(m);
    if (fracDigits > 0) v /= kPow[fracDigits];  // no division for whole numbers, the bulk of a file
  } else if (digits <= 15 && scale >= -22 && scale <= 22) {
    v = static_cast<double>(m);
    if (scale > 0) v *= kPow[scale];
    if (scale < 0) v /= kPow[-scale];
  } else {
    // from_chars takes no '+', so the sign goes on afterwards; both it and strtod round
    // correctly, strtod stays for what from_chars reports out of range (tiny and huge values).
    const char* digitsAt = s + (s[0] == '+' || s[0] == '-' ? 1 : 0);
    const auto [end, ec] = std::from_chars(digitsAt, s + n, v);
    if (ec != std::errc{} || end != s + n) {
      char small[128];
      std::string big;
      const char* text = small;
      if (n < sizeof small) {
        std::memcpy(small, s, n);
        small[n] = '\0';
      } else {
        big.assign(s, n);
        text = big.c_str();
      }
      v = std::strtod(text, nullptr);  // the text carries its sign
      return std::isfinite(v);
    }
  }
  if (neg) v = -v;
  return true;
}

}  // namespace common
