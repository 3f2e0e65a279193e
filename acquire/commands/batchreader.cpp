#include "acquire/commands/batchreader.h"

#include "kit/utf8.h"

namespace acquire {

namespace {
bool IsSeparator(int c) { return c <= 32 || c == ','; }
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

std::string TokenReader::Next() { return Read(false); }
std::string TokenReader::NextWhole() { return Read(true); }

std::string TokenReader::Read(bool whole) {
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
  // Neither kind of token holds a line end, so the read position moves on without counting lines.
  const std::string_view from = std::string_view(text_).substr(pos_);
  if (from.front() == ':') {
    const std::string_view line = from.substr(1, from.find_first_of("\r\n", 1) - 1);
    pos_ += 1 + line.size();
    SkipLineEnd();  // a cut token takes the rest of its line all the same
    return std::string(whole ? line : line.substr(0, kit::utf8PrefixBytes(line, kMaxToken)));
  }
  size_t end = 0;
  while (end < from.size() && !IsSeparator(static_cast<unsigned char>(from[end]))) ++end;
  // A separator is ASCII, so it never lies inside a character.
  const std::string_view word = from.substr(0, whole ? end : kit::utf8PrefixBytes(from.substr(0, end), kMaxToken));
  pos_ += word.size();
  return std::string(word);
}

std::string AsToken(std::string_view text) {
  bool word = text.empty() || (text.front() != '[' && text.front() != ']' && text.front() != ':');
  for (char c : text) word = word && !IsSeparator(static_cast<unsigned char>(c));
  return word ? std::string(text) : ":" + std::string(text);
}

}  // namespace acquire
