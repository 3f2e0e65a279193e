// Tokens of a batch file. Before a token the reader skips characters up to code 32, commas,
// and remarks in square brackets (which nest and may span lines). A token that starts with ":"
// is the rest of its line (cut to 40 characters); any other token runs to the next comma or
// character up to code 32, at most 40 characters (a longer word goes on in the next token).
// At the end of the text the token is empty. Lengths count characters as kit/utf8.h decodes
// them (a stray byte is one).
//
// NextWhole() reads the same token uncut (a whole word, or the whole rest of the line), for
// keywords, file names and commands: those are refused when too long, never cut into another.
//
//   acquire::TokenReader r(fileText);
//   for (std::string t = r.Next(); !t.empty(); t = r.Next()) ...;
//
// A "]" outside any remark is a separator; its line number is kept for a warning.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace acquire {

inline constexpr std::size_t kMaxToken = 40;

class TokenReader {
 public:
  TokenReader() = default;
  explicit TokenReader(std::string text) : text_(std::move(text)) {}

  std::string Next();
  std::string NextWhole();
  // The last Next() found no token: the end of the text (an empty ":" token is not the end).
  bool ended() const { return ended_; }
  int line() const { return line_; }  // 1-based line of the read position
  // Lines of the stray "]" met since the last call.
  std::vector<int> TakeStrayBrackets();
  // The unread text from the read position on.
  std::string_view Rest() const { return std::string_view(text_).substr(pos_); }

 private:
  int Peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void Advance();  // one character on, counting lines
  void SkipLineEnd();
  std::string Read(bool whole);
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool ended_ = false;
  std::vector<int> stray_;
};

// text as a batch file gives it in one token: as it stands when it reads back as one word,
// otherwise as a ":" token (":" in front), which ends its line.
std::string AsToken(std::string_view text);

}  // namespace acquire
