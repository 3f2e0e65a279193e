/*
 * Pins down the order in which Keyboard delivers keys, then the parsing and naming of key scripts.
 * The keyboard tests take keys from live sources, from scripts or from push(), on a fake clock;
 * where its time is checked, it shows whether a call really waited. The parser tests compare whole
 * key lists, line numbers of errors and names turned into keys and back.
 */
#include "kit/keyboard.h"

#include <gtest/gtest.h>

#include "kit/keyscript.h"
#include "testsupport/test_keys.h"

namespace kit {
namespace {

TEST(Keyboard, ReadsInTheDosMannerFromAllSources) {
  FakeClock clock;
  Keyboard kb(clock);
  LiveSource terminal, window;
  kb.addSource(&terminal);
  kb.addSource(&window);
  EXPECT_FALSE(kb.keyPressed());
  window.typed = {charKey('x')};
  // Set after the window's key but read first, because the terminal was added first. F1 then takes
  // two calls of readChar(): 0 and the code.
  terminal.typed = {extKey(ext::F1)};
  EXPECT_TRUE(kb.keyPressed());
  EXPECT_EQ(kb.readChar(), 0);
  EXPECT_EQ(kb.readChar(), static_cast<char>(ext::F1));
  EXPECT_EQ(kb.readChar(), 'x');
  window.typed = {charKey('y')};
  EXPECT_TRUE(kb.waitKey(100));
  EXPECT_EQ(kb.readKey(), charKey('y'));
  EXPECT_FALSE(kb.waitKey(100));  // the pause runs out on the clock
  // The earlier waitKey() found its key without sleeping, so the clock shows the second pause
  // alone.
  EXPECT_EQ(clock.nowMs(), 100);
}

TEST(Keyboard, ScriptKeysAnswerWaitsNotPollsUnlessMarked) {
  FakeClock clock;
  Keyboard kb(clock);
  ScriptSource script(parseScript(": a <Poll> b c <Poll 3> d\n"));
  kb.addSource(&script);
  kb.setScripted(true);
  EXPECT_FALSE(kb.keyPressed());  // a busy program does not see the answer 'a'
  kb.flush();                     // nor does emptying the buffer lose it
  EXPECT_EQ(kb.readKey(), charKey('a'));
  EXPECT_TRUE(kb.keyPressed());  // b is typed while the program is busy
  EXPECT_EQ(kb.readKey(), charKey('b'));
  EXPECT_TRUE(kb.waitKey(6000));  // a pause that waits for the operator takes c at once
  EXPECT_EQ(kb.readKey(), charKey('c'));
  // Reading c set the poll count back to 0; two polls see nothing and the third brings d.
  EXPECT_FALSE(kb.keyPressed());
  EXPECT_FALSE(kb.keyPressed());
  EXPECT_TRUE(kb.keyPressed());  // the third poll
  EXPECT_EQ(kb.readKey(), charKey('d'));
  EXPECT_EQ(clock.nowMs(), 0);
}

TEST(Keyboard, ModifiersOfTheLastKeyAndFlush) {
  FakeClock clock;
  Keyboard kb(clock);
  // This run is not marked as scripted, so flush() empties the buffer. 'a' and 'b' are still in
  // the script then, and the pushed key is read before them.
  ScriptSource src({Key{0, ext::Up, true, false}, charKey('a'), charKey('b')});
  kb.addSource(&src);
  kb.readKey();
  EXPECT_TRUE(kb.shiftHeld());
  kb.flush();
  kb.push(kCtrlEnter);
  EXPECT_EQ(kb.readKey(), kCtrlEnter);
  EXPECT_TRUE(kb.ctrlHeld());
}

TEST(Keyboard, ADryScriptInjectsEscThenGivesUp) {
  FakeClock clock;
  Keyboard kb(clock);
  ScriptSource src({charKey('a')});
  kb.addSource(&src);
  kb.setScripted(true, 3);
  EXPECT_EQ(kb.readKey(), charKey('a'));
  // This poll injects the first Esc and the next read takes it without resetting the count. Two
  // more reads use up the limit of 3, and the fourth request throws.
  EXPECT_TRUE(kb.keyPressed());  // a long operation polling is cancelled too
  EXPECT_EQ(kb.readKey(), kEsc);
  EXPECT_EQ(kb.readKey(), kEsc);
  EXPECT_EQ(kb.readKey(), kEsc);
  EXPECT_THROW(kb.readKey(), ScriptExhausted);
  EXPECT_EQ(clock.nowMs(), 0);  // never waited
}

TEST(Keyboard, FlushKeepsTheKeysOfAScript) {
  FakeClock clock;
  Keyboard kb(clock);
  ScriptSource src({charKey('a'), charKey('b')});
  kb.addSource(&src);
  kb.setScripted(true);
  EXPECT_EQ(kb.readKey(), charKey('a'));
  kb.flush();  // "empty the buffer, then wait for a key" must still get the next script key
  EXPECT_EQ(kb.readKey(), charKey('b'));
}

TEST(Keyboard, WaitHookRunsOncePerAnswerLine) {
  FakeClock clock;
  Keyboard kb(clock);
  // The line "ab" stands for three keys, a, b and Enter, which are read under one LineInput and
  // call the hook once. x and y are read outside it and call it once each, making 3.
  ScriptSource src(parseKeyScript("ab\n: x y\n"));
  kb.addSource(&src);
  int waits = 0;
  kb.setWaitHook([&] { ++waits; });
  {
    Keyboard::LineInput line(kb);
    kb.readKey();
    kb.readKey();
    kb.readKey();
  }
  EXPECT_EQ(waits, 1);
  kb.readKey();
  kb.readKey();
  EXPECT_EQ(waits, 3);
}

TEST(KeyScript, AnswerLinesKeyLinesAndNames) {
  std::optional<KeyScriptError> err;
  // The comment gives no key, and an empty line gives a lone Enter. A line starting with a colon
  // names its keys and adds no Enter, while text lines end with one; the carriage return
  // disappears.
  auto keys = parseKeyScript("# comment\n3,5\n\n: <Down> <C-Left> x <A-x> <F1> <C-Enter> <S-Up>\nü<Esc>\r\n", &err);
  ASSERT_FALSE(err);
  std::vector<Key> want = {charKey('3'), charKey(','), charKey('5'), kEnter, kEnter,
                           extKey(ext::Down), extKey(ext::CtrlLeft), charKey('x'), extKey(ext::AltX),
                           extKey(ext::F1), kCtrlEnter, Key{0, ext::Up, true, false},
                           charKey(0x81), kEsc, kEnter};
  // Stops the test on a wrong length, so the loop cannot index past the end of keys.
  ASSERT_EQ(keys.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(keys[i], want[i]) << i << " " << keyName(keys[i]);
  EXPECT_TRUE(keys[11].shift);
}

TEST(KeyScript, ErrorsNameTheLine) {
  struct Case { const char* text; int line; };
  // Lines count from 1 and empty ones count too, so the third case reports 3. The cases cover an
  // unknown name, a missing bracket, an Alt key that is not accepted and a number too large for an
  // integer.
  for (Case c : {Case{"ok\n<Nope>\n", 2}, Case{": <Esc\n", 1}, Case{"\n\n: <A-1>", 3},
                 Case{"x\n: <F99999999999999999999>", 2}}) {
    SCOPED_TRACE(c.text);
    std::optional<KeyScriptError> err;
    parseKeyScript(c.text, &err);
    // Must stop the test when there is no error, since the next line reads through err.
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err->line, c.line) << c.text;
  }
}

// Each name must parse to a single key whose name is spelled the same again; the plain "a" has to
// come back without brackets.
TEST(KeyScript, NamesRoundTrip) {
  for (const char* n : {"<Enter>", "<Esc>", "<C-Left>", "<C-Right>", "<A-x>", "<F1>", "<F10>", "<PgDn>",
                        "<C-Enter>", "<C-y>", "<S-Tab>", "<lt>", "a"}) {
    auto keys = parseKeyScript(std::string(": ") + n);
    ASSERT_EQ(keys.size(), 1u) << n;
    EXPECT_EQ(keyName(keys[0]), n);
  }
}

}  // namespace
}  // namespace kit
