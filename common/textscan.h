// Buffered reading of a text file the way the decay reader needs it: numbers separated by
// blanks and line ends, line ends CR LF (a lone CR or LF counts too), character 26 ends
// the data. The first error (bad number, end of file, value out of range) is kept and every
// later read fails, so a caller can read a whole record and check once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace common {

// Largest magnitude a number text may have: a float, rounded up in its last written digit.
inline constexpr double kFloatTextLimit = 3.41e38;

class TextScan {
 public:
  TextScan() = default;
  ~TextScan();
  TextScan(const TextScan&) = delete;
  TextScan& operator=(const TextScan&) = delete;

  // False when path cannot be opened or is no regular file; why then gets the reason and errno
  // stays ENOENT only for a file that does not exist.
  bool Open(const std::string& path, std::string* why = nullptr);
  void Close();

  bool AtEnd();          // no character left (end of file or character 26)
  bool SkipLine();       // past the next line end; false when already at the end
  bool SeekEoln();       // skips blanks; true at a line end or the end of the data
  bool SeekEof();        // skips blanks and line ends; true at the end of the data
  bool LineEquals(const char* text);  // reads one whole line and compares it
  bool Int(long& v, long lo, long hi);
  bool Real(double& v);               // finite, at most kFloatTextLimit
  bool Reals(double* v, std::size_t n);  // n numbers as by Real, up to the first failure
  void RestOfLine(std::string& out, std::size_t keep);  // the first keep bytes, trimmed of codes 0..32

  // The file offset of the read position, and a return to one found so: the reader goes on
  // there with line as its line number. False when the file cannot be positioned or the data
  // ended (character 26) before offset.
  int64_t offset() const { return base_ + static_cast<int64_t>(pos_); }
  bool SeekTo(int64_t offset, long line);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  long line() const { return line_; }  // 1-based number of the current line
  void Fail(const std::string& what);

 private:
  // Longest number text; one byte more decides whether a token is too long.
  static constexpr std::size_t kMaxToken = 71;

  int Peek() {
    if (pos_ == len_ && !Refill()) return -1;
    return buf_[pos_];
  }
  bool Refill();  // keeps the unread bytes, reads more behind them; false when none came
  void LineEnd(int c);
  bool Token();  // next token into tok_; fails at the end of the data or on a too long token
  std::string TokenText() const { return std::string(tok_, tokLen_); }

  int fd_ = -1;
  std::vector<unsigned char> buf_;
  int64_t base_ = 0;  // file offset of buf_[0]
  std::size_t pos_ = 0, len_ = 0;
  bool end_ = false;
  bool ctrlZ_ = false;  // the data ended at a character 26 (at base_ + len_)
  long line_ = 1;
  std::string error_;
  const char* tok_ = nullptr;  // the last token, inside buf_ (valid until the next read)
  std::size_t tokLen_ = 0;
};

// Parses a decimal number ("-12", "3.5", "1.5E15"); false for anything else (no inf/nan/hex).
bool ParseDecimal(const char* s, std::size_t n, double& v);

}  // namespace common
