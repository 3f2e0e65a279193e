/*
 * Checks how TokenReader splits batch text, with the 40-character cut of Next() and without it
 * through NextWhole(). The table drains each text through AllTokens(); the other tests step one
 * reader by hand, because read position, line count and the list of stray brackets carry over from
 * call to call, so the order of the calls matters. AsToken() is checked by reading its result
 * back.
 */
#include "acquire/commands/batchreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace acquire {
namespace {

std::vector<std::string> AllTokens(const std::string& text) {
  TokenReader r(text);
  std::vector<std::string> out;
  // ended() decides, not an empty string: "A :\r\nB" gives an empty token between A and B. The
  // bound turns a reader that stops moving on into a failure instead of an endless loop.
  for (int guard = 0; guard < 100; ++guard) {
    std::string t = r.Next();
    if (r.ended()) {
      EXPECT_TRUE(t.empty());
      return out;
    }
    out.push_back(t);
  }
  ADD_FAILURE() << "no end";
  return out;
}

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens;
};

TEST(TokenReader, Table) {
  const std::string w45(45, 'x');
  const std::vector<TokenCase> cases = {
      {"example line", "SollTzelle 298 [Raumtemperatur] SollpZelle 100, Messung\r\n",
       {"SollTzelle", "298", "SollpZelle", "100", "Messung"}},
      {"last token without line end", "SollSweeps 20", {"SollSweeps", "20"}},
      {"separator at the very end ends the token", "SollpZelle 100,", {"SollpZelle", "100"}},
      {"tabs, control characters and commas", "\tA\x01,,B\x1a C", {"A", "B", "C"}},
      {"nested remark over lines", "A [x [y\r\n] z\r\n] B ]", {"A", "B"}},
      {"stray ] is a separator", "A ] B\nC", {"A", "B", "C"}},
      {"brackets inside a token", "ab[c]d e", {"ab[c]d", "e"}},
      {"45-character word", w45 + " Z", {std::string(40, 'x'), "xxxxx", "Z"}},
      {"colon token is the rest of the line", "DosBefehl :copy a.dec b: [x], y\r\nEnde",
       {"DosBefehl", "copy a.dec b: [x], y", "Ende"}},
      {"colon token cut to 40", ":" + w45 + "\nB", {std::string(40, 'x'), "B"}},
      {"empty colon token is not the end", "A :\r\nB", {"A", "", "B"}},
      {"colon token at the end of the text", "A :echo", {"A", "echo"}},
      {"only remarks", " [Fehler: x] \r\n [bereit]\r\n", {}},
      {"umlauts count as one character", std::string(39, 'a') + "üb", {std::string(39, 'a') + "ü", "b"}},
      // Bytes that are no UTF-8 count one each, as on the screen.
      {"stray continuation byte is a character", std::string(39, 'a') + "\x80" "b", {std::string(39, 'a') + "\x80", "b"}},
      {"stray bytes in a colon token", ":" + std::string(40, '\x80') + "x\nB", {std::string(40, '\x80'), "B"}},
      {"lead byte before ASCII", std::string(39, 'a') + "\xC3" "b", {std::string(39, 'a') + "\xC3", "b"}},
      {"lone CR and LF line ends", "A\rB\nC", {"A", "B", "C"}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(AllTokens(c.text), c.tokens) << c.name;
}

// Uncut tokens for names and commands: the same tokens, however long, and the text after them
// is read as before.
TEST(TokenReader, WholeTokens) {
  // Both are 45 characters long, 41 + 4 and 22 + 23, so Next() would cut them at 40.
  const std::string w45 = std::string(41, 'x') + "Ende", line45 = "rm -rf results_202601/" + std::string(23, 'o');
  TokenReader r(w45 + " [x] :" + line45 + "\r\n:" + std::string(40, '\x80') + "\xC3 B\r\nC,D");
  EXPECT_EQ(r.NextWhole(), w45);
  EXPECT_EQ(r.NextWhole(), line45);
  EXPECT_EQ(r.NextWhole(), std::string(40, '\x80') + "\xC3 B");
  EXPECT_EQ(r.line(), 3);
  EXPECT_EQ(r.NextWhole(), "C");
  EXPECT_EQ(r.Next(), "D");
  EXPECT_EQ(r.NextWhole(), "");
  EXPECT_TRUE(r.ended());
}

TEST(TokenReader, AsTokenReadsBackAsTheText) {
  // Texts with a separator, or with a bracket or colon in front, become ":" tokens; ":x" goes out
  // as "::x" and loses just the first colon when read. Ende must follow either form: a word leaves
  // its line end to be skipped, a ":" token takes it.
  for (const std::string t : {"run.bat", "a[b]", "my run.bat", "a,b", "[x]", "]x", ":x", "tab\there", "ü\x80"}) {
    TokenReader r(AsToken(t) + "\r\n [Fehler: x] Ende");
    EXPECT_EQ(r.NextWhole(), t);
    EXPECT_EQ(r.NextWhole(), "Ende") << t;
  }
  EXPECT_EQ(AsToken("a[b]"), "a[b]");  // plain words stay as they are
  EXPECT_EQ(AsToken("my run.bat"), ":my run.bat");
}

TEST(TokenReader, StrayBracketsReportedWithLineAndReadingGoesOn) {
  TokenReader r("A\r\n]\r\n[ok] B\r\nC ] D");
  EXPECT_EQ(r.Next(), "A");
  EXPECT_TRUE(r.TakeStrayBrackets().empty());
  EXPECT_EQ(r.Next(), "B");
  EXPECT_EQ(r.TakeStrayBrackets(), std::vector<int>{2});
  EXPECT_EQ(r.Next(), "C");
  EXPECT_EQ(r.Next(), "D");
  EXPECT_EQ(r.TakeStrayBrackets(), std::vector<int>{4});
  EXPECT_TRUE(r.TakeStrayBrackets().empty());
  EXPECT_EQ(r.line(), 4);
}

TEST(TokenReader, RestIsTheUnreadText) {
  TokenReader r("SollSweeps 20 SollpZelle 50\r\nEnde\r\n");
  r.Next();
  r.Next();
  // The blank that ended 20 is still unread, so it leads the rest.
  EXPECT_EQ(r.Rest(), " SollpZelle 50\r\nEnde\r\n");
  r.Next();
  r.Next();
  r.Next();
  EXPECT_EQ(r.Next(), "");
  EXPECT_TRUE(r.ended());
  EXPECT_EQ(r.Next(), "");  // stays at the end
}

}  // namespace
}  // namespace acquire
