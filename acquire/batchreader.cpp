/*
 * Cuts a text held in memory into tokens in one pass from front to back. Next first skips
 * separators and remarks, then collects characters through Take, which keeps the length limit.
 * Each step of the read position goes through Advance, so the line number stays right.
 */
#include "acquire/batchreader.h"

namespace acquire {

namespace {
bool IsSeparator(int c) { return c <= 32 || c == ','; }
// Appends c unless it would start a character beyond the limit.
bool Take(std::string& tok, std::size_t& chars, int c) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and pass even at the limit, so a 40th
  // character such as ü is kept whole.
  const bool lead = (c & 0xC0) != 0x80;
  if (lead && chars == kMaxToken) return false;
  if (lead) ++chars;
  tok.push_back(static_cast<char>(c));
  return true;
}
}  // namespace

void TokenReader::Advance() {
  const int c = Peek();
  ++pos_;
  // CR LF, a lone CR and a lone LF each end one line.
  if (c == '\n' || (c == '\r' && Peek() != '\n')) ++line_;
}

void TokenReader::SkipLineEnd() {
  if (Peek() == '\r') Advance();
  if (Peek() == '\n') Advance();
}

std::vector<int> TokenReader::TakeStrayBrackets() {
  std::vector<int> out;
  out.swap(stray_);
  return out;
}

std::string TokenReader::Next() {
  int depth = 0;
  for (;;) {
    const int c = Peek();
    if (c < 0) {
      ended_ = true;
      return {};
    }
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth > 0) --depth;
      else stray_.push_back(line_);
    } else if (depth == 0 && !IsSeparator(c)) {
      break;
    }
    Advance();
  }
  ended_ = false;
  std::string tok;
  std::size_t chars = 0;
  if (Peek() == ':') {
    Advance();
    bool full = false;
    while (Peek() >= 0 && Peek() != '\r' && Peek() != '\n') {
      if (!full) full = !Take(tok, chars, Peek());
      Advance();
    }
    SkipLineEnd();
    return tok;
  }
  while (Peek() >= 0 && !IsSeparator(Peek()) && Take(tok, chars, Peek())) Advance();
  return tok;
}

}  // namespace acquire
