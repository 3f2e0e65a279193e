/*
 * Drives the dialogues and readLine() with scripted keys, then compares the returned values and
 * the cells left on the screen. A script is either plain text, where a newline is Enter, or starts
 * with a colon and lists keys separated by blanks that are not typed themselves. Sessions hold
 * both screen and pending keys, so table cases get a fresh one each, while successive calls on one
 * session go on with the keys that are left.
 */
#include "kit/prompts.h"

#include <gtest/gtest.h>

#include "kit/console.h"
#include "kit/session.h"

namespace kit {
namespace {

TEST(LineEditor, EnterGivesTheEditedTextEscTheDefault) {
  struct Case {
    const char* script;
    const char* def;
    size_t maxLen;
    const char* text;
    bool accepted;
  };
  // In the row with BS, "abc" becomes "ab", then "xab", and Del at position 1 removes the 'a' to
  // give "xb".
  const Case cases[] = {
      {"\n", "abc", 80, "abc", true},
      {"de\n", "abc", 80, "de", true},                   // the first character replaces the proposal
      {"sample.dec\n", ".dec", 80, "sample.dec", true},
      {": <End> d e <Enter>", "abc", 80, "abcde", true},  // an editing key first keeps it
      {": <Left> d <Enter>", "abc", 80, "abdc", true},
      {": <BS> <Home> x <Del> <Enter>", "abc", 80, "xb", true},
      {": <Home> x <Enter>", "abc", 80, "xabc", true},
      {": z z <Esc>", "abc", 80, "abc", false},           // changed, then Esc: the default
      {"12345\n", "", 3, "123", true},                   // at most maxLen characters
      {": <C-y> n e u <Enter>", "alt", 80, "neu", true},
      {": <Home> <Ins> X <Enter>", "abc", 80, "Xbc", true},  // overwrite
      {"ä\n", "", 80, "ä", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Session s(c.script);
    LineEdit e{.row = 1, .col = 1, .prompt = "p: ", .promptAttr = 14, .textAttr = 14, .maxLen = c.maxLen, .width = 20};
    EditResult r = editLine(s.screen, s.keys(), e, c.def);
    EXPECT_EQ(r.text, c.text) << c.script;
    EXPECT_EQ(r.accepted, c.accepted) << c.script;
  }
}

TEST(LineEditor, PromptTextAndControlAttributesAndScrolling) {
  Session s(": <End> x y z <Enter>\n");
  LineEdit e{.row = 5, .col = 10, .prompt = "Name? ", .promptAttr = 7, .textAttr = 15, .ctrlAttr = 3, .maxLen = 111, .width = 8};
  // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the
  // 'b' and those after it would join the escape.
  editLine(s.screen, s.keys(), e, "a\x01" "bcdefgh");
  EXPECT_EQ(s.screen.textAt(5, 10, 6), "Name? ");
  EXPECT_EQ(s.screen.at(5, 10).attr, 7);
  // 12 characters in a field of 8: the end is visible, the cursor after it.
  EXPECT_EQ(s.screen.textAt(5, 16, 8), "efghxyz ");
  EXPECT_EQ(s.screen.at(5, 16).attr, 15);
  // The prompt's 6 characters from column 10 put the field at columns 16 to 23, so 24 is the first
  // cell beyond it.
  EXPECT_EQ(s.screen.at(5, 24).ch, U' ');  // nothing written past the field
  Session t(": <Home> <Enter>\n");
  editLine(t.screen, t.keys(), e, "a\x01" "b");
  EXPECT_EQ(t.screen.textAt(5, 16, 3), "aAb");  // ^A shown as its letter
  EXPECT_EQ(t.screen.at(5, 17).attr, 3);
}

TEST(YesNoField, LettersEnterAndEsc) {
  struct Case {
    const char* script;
    bool def;
    bool result;
  };
  for (Case c : {Case{"\n", false, false}, Case{"j\n", false, true}, Case{"Y\n", false, true},
                 Case{"n\n", true, false}, Case{": j <Esc>", false, false}, Case{": x <Enter>", true, true}}) {
    SCOPED_TRACE(c.script);
    Session s(c.script);
    EXPECT_EQ(yesNoField(s.screen, s.keys(), 25, 1, "Speichern? ", 0x0E, c.def), c.result) << c.script;
    // The prompt has 11 characters, so the field is at column 12.
    EXPECT_EQ(s.screen.at(25, 12).attr, 0x0E);
  }
}

TEST(PromptKey, WaitsForAnAcceptedKey) {
  Session s(": a b <Esc> c\n");
  // 'a' and 'b' are swallowed, and the call ends at Esc with 'c' still waiting for the second
  // prompt, whose empty list accepts it.
  Key k = promptKey(s.screen, s.keys(), 1, 1, "weiter <press ESC>", 14, {kEsc});
  EXPECT_EQ(k, kEsc);
  EXPECT_EQ(s.screen.textAt(1, 1, 6), "weiter");
  EXPECT_EQ(promptKey(s.screen, s.keys(), 1, 1, "?", 14), charKey('c'));
}

TEST(ReadLine, EchoesAtTheCursorAndCorrects) {
  Session s("3,x<BS>5\n");
  s.screen.write("Wert ? ");
  EXPECT_EQ(readLine(s.screen, s.keys(), 40), "3,5");
  EXPECT_EQ(s.screen.textAt(1, 1, 10), "Wert ? 3,5");
  // Enter has moved the cursor to the next row.
  EXPECT_EQ(s.screen.whereY(), 2);
  Session t("abcdef\n");
  // Characters beyond the limit of 4 are dropped, and Enter still ends the input.
  EXPECT_EQ(readLine(t.screen, t.keys(), 4), "abcd");
}

}  // namespace
}  // namespace kit
