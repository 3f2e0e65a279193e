#include "kit/window.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(Window, FrameHeaderScrollingAndRestore) {
  Screen s;
  s.put(12, 5, "under", 0x07);
  Window w(s, {1, 10, 80, 25}, {14, 2, 14}, " Protokoll ");
  ASSERT_TRUE(w.open());
  EXPECT_EQ(s.at(10, 1).ch, U'╒');
  EXPECT_EQ(s.at(10, 1).attr, 2);
  EXPECT_EQ(s.at(25, 80).ch, U'╛');
  EXPECT_EQ(s.at(17, 1).ch, U'│');
  EXPECT_EQ(s.textAt(10, 35, 11), " Protokoll ");  // centred in the top line
  EXPECT_EQ(s.at(10, 35).attr, 14);
  EXPECT_EQ(w.innerHeight(), 14);
  // New lines enter at the bottom row; the inside scrolls up, the frame stays.
  for (const char* line : {"eins", "zwei"}) {
    w.scrollUp();
    w.put(w.innerHeight(), 1, line);
  }
  EXPECT_EQ(s.textAt(23, 2, 4), "eins");
  EXPECT_EQ(s.textAt(24, 2, 4), "zwei");
  EXPECT_EQ(s.at(24, 2).attr, 14);
  EXPECT_EQ(s.at(24, 1).ch, U'│');
  w.put(1, 76, "abcdefgh");  // cut at the frame
  EXPECT_EQ(s.textAt(11, 77, 3), "abc");
  EXPECT_EQ(s.at(11, 80).ch, U'│');
  w.close();
  EXPECT_EQ(s.textAt(12, 5, 5), "under");
  EXPECT_EQ(s.at(10, 1).ch, U' ');
}

TEST(Window, OpenFailsWhenTheScreenCannotBeSaved) {
  Screen s;
  s.failSaves = true;
  Window w(s, {1, 1, 10, 5}, {});
  EXPECT_FALSE(w.open());
  EXPECT_EQ(s.at(1, 1).ch, U' ');
}

}  // namespace
}  // namespace kit
