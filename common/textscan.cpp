#include "common/textscan.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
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
  for (std::size_t i = 0; i < len_; ++i) {
    if (buf_[i] == kCtrlZ) {
      len_ = i;
      end_ = true;
      break;
    }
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

bool TextScan::Real(long double& v) {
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

bool ParseDecimal(const char* s, std::size_t n, long double& v) {
  static constexpr long double kPow[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                         1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                         1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};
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
  if (!exponent && digits <= 19) {
    v = static_cast<long double>(m) / kPow[fracDigits];
  } else {
    std::string text(s, n);
    v = std::strtold(text.c_str(), nullptr);  // the text carries its sign
    return std::isfinite(v);
  }
  if (neg) v = -v;
  return true;
}

}  // namespace common
