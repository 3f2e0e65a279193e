/*
 * Checks the terminal decoder and the colour mapping on plain data, without a terminal. Byte
 * strings go through decodeTerminalBytes(), or through one TermDecoder when timing matters, and
 * names() turns the keys into script text to compare. The colour test calls its mapping functions
 * directly.
 */
#include "kit/termkeys.h"

#include <gtest/gtest.h>

#include "kit/internal/colors.h"
#include "kit/keyscript.h"

namespace kit {
namespace {

struct Bytes {
  const char* bytes;
  const char* keys;  // key names as a script writes them
};

// Names are joined without a separator, so one comparison covers the number and order of the keys
// too.
std::string names(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) s += keyName(k);
  return s;
}

// Byte strings that xterm and tmux send.
TEST(TermDecoder, TerminalByteStrings) {
  // Modifiers are sent as 1 plus a bit sum: in ESC [27;5;13~ the 5 means Ctrl (4) and 13 is
  // Return, giving Ctrl+Enter. Of two ESC bytes the first is decoded by feed(), the second only by
  // expire().
  const Bytes cases[] = {
      {"\r", "<Enter>"},          {"\n", "<C-Enter>"},           {"\x1b", "<Esc>"},
      {"\x1bx", "<A-x>"},         {"\x1bX", "<A-x>"},            {"\x1b[1;5C", "<C-Right>"},
      {"\x1b[1;5D", "<C-Left>"},  {"\x1bOP", "<F1>"},            {"\x1b[11~", "<F1>"},
      {"\x1b[27;5;13~", "<C-Enter>"}, {"\x1b[13;5u", "<C-Enter>"}, {"\x1b[5~", "<PgUp>"},
      {"\x1b[6~", "<PgDn>"},      {"\x1b[H", "<Home>"},          {"\x1b[F", "<End>"},
      {"\x1b[1~", "<Home>"},      {"\x1b[4~", "<End>"},          {"\x1bOH", "<Home>"},
      {"\x1b[A\x1b[B", "<Up><Down>"}, {"\x7f", "<BS>"},          {"\x1b[3~", "<Del>"},
      {"\x1b[Z", "<S-Tab>"},      {"\x1b[21~", "<F10>"},         {"\x1b\x1b", "<Esc><Esc>"},
      {"\x1b[1;2A", "<S-Up>"},    {"\xc3\xa4", "\xc3\xa4"},      {"ab", "ab"},
      {"\x1b[1;5H", "<C-Home>"},  {"\x1b[5;5~", "<C-PgUp>"},    {"\x19", "<C-y>"},
  };
  for (const Bytes& c : cases) EXPECT_EQ(names(decodeTerminalBytes(c.bytes)), c.keys) << c.keys;
  EXPECT_TRUE(decodeTerminalBytes("\x1b[1;2A")[0].shift);
  EXPECT_TRUE(decodeTerminalBytes("\n")[0].ctrl);
}

TEST(TermDecoder, RunawayParametersDoNotOverflow) {
  // A parameter stops growing once it reaches 100000, so the long one ends at 999999. The q shows
  // that exactly the sequence was used up.
  EXPECT_EQ(names(decodeTerminalBytes("\x1b[99999999999999999999;5Cq")), names(decodeTerminalBytes("\x1b[99999;5Cq")));
}

TEST(TermDecoder, SequencesSplitAcrossReadsWaitForTheRest) {
  // One decoder serves all steps, so each must leave nothing pending for the next.
  TermDecoder d;
  EXPECT_TRUE(d.feed("\x1b[1;").empty());
  EXPECT_EQ(names(d.feed("5Cq")), "<C-Right>q");
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_EQ(names(d.expire()), "<Esc>");  // a lone Esc answers once the delay is over
  EXPECT_TRUE(d.feed("\xc3").empty());
  EXPECT_EQ(names(d.feed("\xbc")), "\xc3\xbc");
}

TEST(Colors, CgaOrderAndFallbacks) {
  // Red and blue swap places, bits 0 and 2, while the bright bit stays: 1 becomes 4, and 14
  // becomes 11.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cgaToAnsi(i), ansi[i]) << i;
  EXPECT_EQ(mapAttr(0x1E, 16), (TermColor{11, 4, false}));  // yellow on blue
  EXPECT_EQ(mapAttr(0x7A, 256), (TermColor{10, 7, false}));
  EXPECT_EQ(mapAttr(0x0E, 8), (TermColor{3, 0, true}));   // bright foreground: bold
  EXPECT_EQ(mapAttr(0xF0, 8), (TermColor{0, 7, false}));  // bright background: its normal colour
  TermColor c = mapAttr(0x6E, 8);                          // yellow on brown must stay readable
  EXPECT_NE(c.fg, c.bg);
  TermColor hidden = mapAttr(0x00, 8);  // black on black is meant (hidden fields)
  EXPECT_EQ(hidden.fg, hidden.bg);
  EXPECT_EQ(asciiFallback(U'╒'), '+');
  EXPECT_EQ(asciiFallback(U'═'), '=');
  EXPECT_EQ(asciiFallback(U'│'), '|');
  EXPECT_EQ(asciiFallback(U'ü'), 'u');
}

}  // namespace
}  // namespace kit
