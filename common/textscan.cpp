#include "common/textscan.h"

#include <cerrno>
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

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
bool IsBlank(int c) { return c >= 0 && c <= 32 && !IsLineEnd(c); }

}  // namespace

TextScan::~TextScan() { Close(); }

bool TextScan::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  buf_.resize(kBufSize);
  pos_ = len_ = 0;
  end_ = false;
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

bool TextScan::Fill() {
  if (end_) return false;
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data(), buf_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) Fail("Lesefehler");
    end_ = true;
    pos_ = len_ = 0;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  // Character 26 ends the data: cut the buffer there and read no further.
  if (const void* z = std::memchr(buf_.data(), kCtrlZ, len_)) {
    len_ = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - buf_.data());
    end_ = true;
  }
  return len_ > 0;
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
  int c = Peek();
  if (c < 0) return false;
  while (c >= 0) {
    if (IsLineEnd(c)) {
      LineEnd(c);
      return true;
    }
    ++pos_;
    c = Peek();
  }
  return true;
}

bool TextScan::SeekEoln() {
  int c = Peek();
  while (IsBlank(c)) {
    ++pos_;
    c = Peek();
  }
  return c < 0 || IsLineEnd(c);
}

bool TextScan::SeekEof() {
  for (int c = Peek();; c = Peek()) {
    if (IsBlank(c)) {
      ++pos_;
    } else if (IsLineEnd(c)) {
      LineEnd(c);
    } else {
      return c < 0;
    }
  }
}

bool TextScan::LineEquals(const char* text) {
  const char* t = text;
  bool same = true;
  int c = Peek();
  for (; c >= 0 && !IsLineEnd(c); c = Peek()) {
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
  tokLen_ = 0;
  for (int c = Peek(); c >= 0 && !IsBlank(c) && !IsLineEnd(c); c = Peek()) {
    if (tokLen_ == sizeof tok_ - 1) {
      Fail("Zahl zu lang");
      return false;
    }
    tok_[tokLen_++] = static_cast<char>(c);
    ++pos_;
  }
  tok_[tokLen_] = '\0';
  return true;
}

bool TextScan::Int(long& v, long lo, long hi) {
  if (!Token()) return false;
  std::size_t i = (tok_[0] == '-' || tok_[0] == '+') ? 1 : 0;
  if (i == tokLen_) {
    Fail("keine ganze Zahl: " + std::string(tok_, tokLen_));
    return false;
  }
  long long n = 0;
  for (std::size_t k = i; k < tokLen_; ++k) {
    char c = tok_[k];
    if (c < '0' || c > '9') {
      Fail("keine ganze Zahl: " + std::string(tok_, tokLen_));
      return false;
    }
    if (n < 1000000000LL) n = n * 10 + (c - '0');  // saturates far beyond any range asked for
  }
  if (tok_[0] == '-') n = -n;
  if (n < lo || n > hi) {
    Fail(std::string(tok_, tokLen_) + " ausserhalb " + std::to_string(lo) + ".." + std::to_string(hi));
    return false;
  }
  v = static_cast<long>(n);
  return true;
}

bool TextScan::Real(double& v) {
  if (!Token()) return false;
  if (!ParseDecimal(tok_, tokLen_, v)) {
    Fail("keine Zahl: " + std::string(tok_, tokLen_));
    return false;
  }
  if (std::fabs(v) > kFloatTextLimit) {
    Fail("Zahl zu gross: " + std::string(tok_, tokLen_));
    return false;
  }
  return true;
}

void TextScan::RestOfLine(std::string& out, std::size_t keep) {
  out.clear();
  if (failed()) return;
  int c = Peek();
  while (c >= 0 && c <= 32 && !IsLineEnd(c)) {
    ++pos_;
    c = Peek();
  }
  for (; c >= 0 && !IsLineEnd(c); c = Peek()) {
    if (out.size() < keep) out += static_cast<char>(c);
    ++pos_;
  }
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
  if (c >= 0) LineEnd(c);
}

bool ParseDecimal(const char* s, std::size_t n, double& v) {
  // Powers of ten exact in double; with at most 15 digits the quotient is correctly rounded.
  static constexpr double kPow[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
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
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  if (i != n) return false;
  if (!exponent && digits <= 15) {
    v = static_cast<double>(m) / kPow[fracDigits];
  } else {
    std::string text(s, n);
    v = std::strtod(text.c_str(), nullptr);  // the text carries its sign
    return std::isfinite(v);
  }
  if (neg) v = -v;
  return true;
}

}  // namespace common
