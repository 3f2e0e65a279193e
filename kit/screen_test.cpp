/*
 * Checks a bare Screen without keyboard or session: cell contents after direct and console writes,
 * saving and scrolling of rectangles, and the number of cells a flush sends to a counting display.
 */
#include "kit/screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace kit {
namespace {

// Counts what the screen sends, as a terminal would receive it.
struct CountingDisplay : Display {
  // The counters only add up, so a test sets cells back to 0 before measuring the next flush.
  int cells = 0, runs = 0, presents = 0, bells = 0;
  void drawCells(int, int, const Cell*, int count) override { cells += count; ++runs; }
  void setCursor(int, int, bool) override {}
  void bell() override { ++bells; }
  void present() override { ++presents; }
};

TEST(Screen, PutWritesCharactersAndAttributesClippedAtTheRowEnd) {
  Screen s;
  // The ä is two bytes but one cell, so c lands in column 80 and d is cut off.
  s.put(2, 78, "äbcd", 0x1E);
  EXPECT_EQ(s.at(2, 78).ch, U'ä');
  EXPECT_EQ(s.at(2, 80).ch, U'c');
  EXPECT_EQ(s.at(2, 80).attr, 0x1E);
  EXPECT_EQ(s.at(3, 1).ch, U' ');  // no wrap
  s.put(1, 1, "\x1b\x1a", 7);      // control bytes show their glyphs
  // Each arrow takes three bytes in UTF-8, hence 6 for two cells.
  EXPECT_EQ(s.rowText(1).substr(0, 6), "←→");
}

TEST(Screen, ConsoleWriteWrapsScrollsAndRingsTheBell) {
  Screen s;
  s.gotoXY(79, 25);
  // x and y fill columns 79 and 80; z wraps, which scrolls the screen and puts it at the start of
  // row 25.
  s.write("xyz\a");
  EXPECT_EQ(s.at(24, 79).ch, U'x');  // the screen scrolled up by one row
  EXPECT_EQ(s.at(25, 1).ch, U'z');
  EXPECT_EQ(s.whereX(), 2);
  EXPECT_EQ(s.bellCount(), 1);
  // Continues behind the z, and the line end then scrolls the row up to 24.
  s.writeLine(" a");
  EXPECT_EQ(s.whereX(), 1);
  EXPECT_EQ(s.whereY(), 25);
  EXPECT_EQ(s.rowText(24).substr(0, 3), "z a");
}

TEST(Screen, SaveAndRestoreBringBackTheCellsUnderAWindow) {
  Screen s;
  s.put(5, 5, "under", 0x07);
  SavedRegion saved;
  ASSERT_TRUE(s.save({3, 4, 10, 6}, saved));
  s.fill({3, 4, 10, 6}, U'#', 0x70);
  s.restore(saved);
  EXPECT_EQ(s.rowText(5).substr(4, 5), "under");
  // Column 0 makes the rectangle invalid.
  EXPECT_FALSE(s.save({0, 1, 10, 6}, saved));
  s.failSaves = true;
  EXPECT_FALSE(s.save({1, 1, 10, 6}, saved));
}

TEST(Screen, FlushSendsOnlyChangedCells) {
  Screen s;
  CountingDisplay d;
  s.setDisplay(&d);
  s.flush();
  EXPECT_EQ(d.cells, kRows * kCols);
  d.cells = 0;
  s.put(3, 10, "abc", 7);
  // Writing the same text again adds nothing: 3 cells plus the z make 4.
  s.put(3, 10, "abc", 7);
  s.put(9, 1, "z", 0x70);
  s.flush();
  EXPECT_EQ(d.cells, 4);
  d.cells = 0;
  s.put(3, 10, "x", 7);  // changed and changed back before the flush
  // The row is still marked dirty, but its cells equal what the display has.
  s.put(3, 10, "a", 7);
  s.flush();
  EXPECT_EQ(d.cells, 0);
  s.write("\a");
  s.flush();
  EXPECT_EQ(d.bells, 1);
}

TEST(Screen, ScrollMovesTheRectangleOnly) {
  Screen s;
  for (int r = 10; r <= 12; ++r) s.put(r, 1, std::string(1, static_cast<char>('a' + r - 10)) + "|", 7);
  // The rectangle is one column wide, so the bars in column 2 must stay.
  s.scroll({1, 10, 1, 12}, 1, 0x0E);
  EXPECT_EQ(s.rowText(10).substr(0, 2), "b|");
  EXPECT_EQ(s.rowText(12).substr(0, 2), " |");
  EXPECT_EQ(s.at(12, 1).attr, 0x0E);
  // Row 10 holds b by now and moves down two rows to 12.
  s.scroll({1, 10, 1, 12}, -2, 7);
  EXPECT_EQ(s.rowText(12).substr(0, 1), "b");
}

}  // namespace
}  // namespace kit
