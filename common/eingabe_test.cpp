/*
 * Drives both dialogue variants with scripted keys and checks the returned values, the bell count
 * and the screen text. Each Dialogs owns a fresh session, so no case sees the screen or leftover
 * keys of another. Plain scripts are typed text with "\n" as Enter; scripts starting with ": "
 * list single keys separated by blanks. Prompt-line questions are gone from the screen when the
 * call returns, so their wording is checked in s.waits, which keeps screen texts from during the
 * run.
 */
#include "common/eingabe.h"

#include <gtest/gtest.h>

#include "kit/session.h"

namespace common {
namespace {

// A headless session fed with a key script, and both dialogue variants on it.
struct Dialogs {
  explicit Dialogs(std::string_view script) : s(script), console(s.screen, s.keys()), line(s.screen, s.keys()) {}
  bool shows(std::string_view text) const { return s.screen.text().find(text) != std::string::npos; }
  // Must stay the first member: members are initialised in declaration order, and both dialogues
  // take references into this session.
  kit::Session s;
  ConsoleDialog console;
  PromptLine line;
};

// The expected screens end in "?" although "? " is written, because the screen text drops blanks
// at the end of a row. "ja" is refused with one bell, since only single letters count.
TEST(ConsoleDialog, AskYesNoTakesSingleLettersOrTheDefault) {
  struct Case {
    const char* script;
    bool defaultYes;
    bool want;
    int bells;
    const char* screen;
  } cases[] = {
      {"\n", true, true, 0, "Weiter(J/n) ?\n"},
      {"\n", false, false, 0, "Weiter(j/N) ?\n"},
      {"N\n", true, false, 0, "Weiter(J/n) ? N\n"},
      {"y\n", false, true, 0, "Weiter(j/N) ? y\n"},
      {"ja\nj\n", false, true, 1, "Weiter(j/N) ? ja\n j oder n : j\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Dialogs r(c.script);
    EXPECT_EQ(r.console.AskYesNo("Weiter", c.defaultYes), c.want) << c.script;
    EXPECT_EQ(r.s.screen.bellCount(), c.bells) << c.script;
    EXPECT_TRUE(r.shows(c.screen)) << r.s.screen.text();
  }
}

// 40000 is well formed but exceeds 32767, so it costs a bell like "x" does. For reals a single
// blank means the default, while two blanks are refused, which is why "  \n1e1\n" gives 10 with
// one bell.
TEST(ConsoleDialog, NumberReadersRefuseMalformedAnswersWithABell) {
  struct Case {
    bool real;  // ReadReal "Nr. of decades whole plot" (default 9), else ReadInteger "decays per plot" (13)
    const char* script;
    double want;
    int bells;
  } cases[] = {
      {false, "\n", 13, 0},     {false, "-32768\n", -32768, 0}, {false, "40000\n12\n", 12, 1},
      {false, "1.5\nx\n7\n", 7, 2}, {true, "3,5\n", 3.5, 0},     {true, ",5\n", 0.5, 0},
      {true, "-.5\n", -0.5, 0},  {true, " \n", 9, 0},              {true, "\n", 9, 0},
      {true, "x\n2\n", 2, 1},    {true, "  \n1e1\n", 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Dialogs r(c.script);
    const double got = c.real ? r.console.ReadReal("Nr. of decades whole plot", 9.0f)
                              : r.console.ReadInteger("decays per plot", 13);
    EXPECT_FLOAT_EQ(static_cast<float>(got), static_cast<float>(c.want)) << c.script;
    EXPECT_EQ(r.s.screen.bellCount(), c.bells) << c.script;
    EXPECT_TRUE(r.shows(c.real ? "Nr. of decades whole plot ? (  9.00)" : "decays per plot ? (13)"))
        << r.s.screen.text();
  }
  Dialogs i("40000\n12\n");
  i.console.ReadInteger("n", 0);
  EXPECT_TRUE(i.shows("n ? (0) 40000\nInteger! 12\n")) << i.s.screen.text();
  // 1000 and -1 both fit 16 bits and are refused only by the range 0..999; 999 shows that the
  // upper bound itself is accepted.
  Dialogs m("1000\n-1\n999\n");
  EXPECT_EQ(m.console.ReadInteger("ab MR */nn", 3, 0, 999), 999);
  EXPECT_TRUE(m.shows("ab MR */nn ? (3) 1000\nInteger! -1\nInteger! 999\n")) << m.s.screen.text();
  EXPECT_EQ(m.s.screen.bellCount(), 2);
  Dialogs f("x\n2\n");
  f.console.ReadReal("p", 1.5f);
  EXPECT_TRUE(f.shows("p ? (  1.500) x\nRealzahl! 2\n")) << f.s.screen.text();
}

// A reader has no retry limit, so with only bad answers it is the session's exception at the end
// of the script that stops the loop.
TEST(ConsoleDialog, ReadersAskAgainUntilTheScriptRunsDry) {
  Dialogs r("x\n");
  EXPECT_THROW(r.console.ReadInteger("n", 1), kit::ScriptExhausted);
}

TEST(ConsoleDialog, EditLineGivesTheDefaultOnEsc) {
  Dialogs r(": x <Esc>");
  // gotoXY takes the column first, at() the row first. The 6-character prompt fills columns 5 to
  // 10 of row 3, so the answer begins at column 11.
  r.s.screen.gotoXY(5, 3);
  EXPECT_EQ(r.console.EditLine("Name: ", "abc"), "abc");
  EXPECT_EQ(r.s.screen.at(3, 5).attr, 7);         // prompt
  EXPECT_EQ(r.s.screen.at(3, 11).attr, 15);       // text
  EXPECT_EQ(r.s.screen.whereY(), 4);              // a line end follows
  EXPECT_EQ(r.s.screen.whereX(), 1);
  Dialogs typed(": <C-y> x y <Enter>");
  EXPECT_EQ(typed.console.EditLine("Name: ", "abc"), "xy");
}

TEST(ConsoleDialog, PressEscWaitsForEsc) {
  Dialogs r(": a <Enter> <Esc> b");
  r.console.PressEsc("Fertig.");
  EXPECT_TRUE(r.shows("Fertig. Press <Esc>")) << r.s.screen.text();
  // Reading 'b' next proves that PressEsc skipped a and Enter, stopped at Esc and took no key
  // beyond it.
  EXPECT_EQ(r.s.keys().readKey(), kit::charKey('b'));
}

TEST(PromptLine, ShowsTextOnRowOneInYellow) {
  Dialogs r("");
  // The row is filled beforehand so that anything ShowPromptLine fails to erase would show up
  // after the short text.
  r.s.screen.put(1, 1, std::string(80, 'x'), 7);
  r.line.ShowPromptLine("Hallo");
  EXPECT_EQ(r.s.screen.rowText(1).substr(0, 6), "Hallo ");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(r.s.screen.at(1, col).attr, 14) << col;
  r.line.ClearPromptLine();
  EXPECT_EQ(r.s.screen.rowText(1), std::string(80, ' '));
}

TEST(PromptLine, AskYesNoKeyIgnoresOtherKeys) {
  struct Case {
    const char* script;
    char defaultKey;
    bool want;
  } cases[] = {
      {": x <F1> <Enter>", 'J', true}, {": <Enter>", 'N', false}, {": n", 'J', false},
      {": Y", 'N', true},              {": q j", 'N', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Dialogs r(c.script);
    EXPECT_EQ(r.line.AskYesNoKey("Weiter", c.defaultKey), c.want) << c.script;
    EXPECT_EQ(r.s.screen.bellCount(), 0);
    EXPECT_EQ(r.s.screen.rowText(1), std::string(80, ' '));  // cleared afterwards
    // Has to be an ASSERT: the next line calls front(), which is undefined on an empty container.
    ASSERT_FALSE(r.s.waits.empty());
    EXPECT_TRUE(r.s.waits.front().starts_with(std::string("Weiter ? [") + c.defaultKey + "]\n")) << r.s.waits.front();
  }
}

// The field starts with "0.5" and after a refusal with the refused answer, so every answer begins
// with <C-y>. The <Esc> in between dismisses the message. text returns the normalised form, so
// ",5" comes back as "0.5".
TEST(PromptLine, ReadRealInRangeAcceptsTheBoundsAndSaysWhatIsWrong) {
  struct Case {
    const char* script;  // each answer replaces the field (^Y clears it)
    float want;
    const char* text;
    const char* message;  // shown on the prompt line before the accepted answer
  } cases[] = {
      {": <C-y> 0 <Enter>", 0.0f, "0", nullptr},
      {": <C-y> 1 <Enter>", 1.0f, "1", nullptr},
      {": <C-y> 1 . 0 1 <Enter> <Esc> <C-y> 1 <Enter>", 1.0f, "1", "kleiner als 1! <press ESC>"},
      {": <C-y> - 0 . 1 <Enter> <Esc> <C-y> 0 <Enter>", 0.0f, "0", "größer als 0! <press ESC>"},
      {": <C-y> , 5 <Enter>", 0.5f, "0.5", nullptr},
      {": <C-y> 0 , 2 5 <Enter>", 0.25f, "0.25", nullptr},
      {": <C-y> a <Enter> <Esc> <C-y> 1 <Enter>", 1.0f, "1", "Realzahl! <press ESC>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Dialogs r(c.script);
    std::string text = "0.5";
    EXPECT_FLOAT_EQ(r.line.ReadRealInRange("Anteil", "0", "1", text), c.want) << c.script;
    EXPECT_EQ(text, c.text) << c.script;
    bool seen = false;
    // The null test has to come before starts_with, because the rows without a message carry a
    // null pointer.
    for (const std::string& w : r.s.waits) seen = seen || (c.message && w.starts_with(c.message));
    EXPECT_EQ(seen, c.message != nullptr) << c.script;
    EXPECT_EQ(r.s.screen.rowText(1), std::string(80, ' '));
  }
}

TEST(PromptLine, EditPromptLineEscKeepsTheDefaultEvenWhenChanged) {
  Dialogs r(": <C-y> x y <Esc>");
  EXPECT_EQ(r.line.EditPromptLine("Datei: ", "alt.prt"), "alt.prt");
  Dialogs typed(": <C-y> n e u <Enter>");
  EXPECT_EQ(typed.line.EditPromptLine("Datei: ", "alt.prt"), "neu");
  EXPECT_EQ(typed.s.screen.rowText(1), std::string(80, ' '));
}

// 70000 would not fit 16 bits, so it shows the 32-bit conversion. "12x" yields 0, not 12, while
// text still keeps what was typed.
TEST(PromptLine, ReadIntegerLineConvertsWithoutCheck) {
  struct Case {
    const char* script;
    int32_t want;
    const char* text;
  } cases[] = {
      {": <C-y> 7 0 0 0 0 <Enter>", 70000, "70000"},
      {": <C-y> 1 2 x <Enter>", 0, "12x"},
      {": <Esc>", 5, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Dialogs r(c.script);
    std::string text = "5";
    EXPECT_EQ(r.line.ReadIntegerLine("Anzahl", text), c.want) << c.script;
    EXPECT_EQ(text, c.text);
  }
}

TEST(PromptLine, ReadKeyCodeSplitsExtendedKeys) {
  Dialogs r(": <F1> a");
  char ch = 'x';
  EXPECT_EQ(r.line.ReadKeyCode(ch), 59);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(r.line.ReadKeyCode(ch), 0);
  EXPECT_EQ(ch, 'a');
}

TEST(Eingabe, ExitHookRestoresTheCursor) {
  Dialogs r("");
  InstallEingabeExit(r.s);
  // Hiding the cursor after the hook is installed shows that it acts when the exit handlers run
  // and not at installation.
  r.s.screen.setCursorVisible(false);
  r.s.runExitHandlers();
  EXPECT_TRUE(r.s.screen.cursorVisible());
}

}  // namespace
}  // namespace common
