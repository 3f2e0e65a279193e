#include "kit/picklist.h"

#include <gtest/gtest.h>

#include "kit/session.h"

namespace kit {
namespace {

struct CountingDisplay : Display {
  int cells = 0;
  void drawCells(int, int, const Cell*, int count) override { cells += count; }
  void setCursor(int, int, bool) override {}
};

PickList menuList(Session& s, int16_t n) {
  PickList p(s.screen, s.keys(), {3, 3, 33, 15}, {7, 15, 7, 112, 6, 112, 7});
  p.itemCount = n;
  p.text = [](int16_t i) { return " item " + std::to_string(i); };
  return p;
}

TEST(PickList, DrawsItemsInTheColourSetAndReturnsTheChoice) {
  Session s(": <Down> <Down> <Enter>\n");
  PickList p = menuList(s, 8);
  p.look = [](int16_t i) { return i == 1 ? ItemLook::Alternate : i == 3 ? ItemLook::Unselectable : ItemLook::Normal; };
  PickResult r = p.run(1);
  EXPECT_EQ(r.status, PickStatus::Ok);
  EXPECT_EQ(r.command, pick::Select);
  EXPECT_EQ(r.choice, 4);  // item 3 is skipped
  // The screen at the last wait: frame at the corners, items inside it.
  const std::string& shown = s.waits.back();
  EXPECT_NE(shown.find("╒"), std::string::npos);
  s.keys().push(kEsc);
  PickList q = menuList(s, 8);
  q.look = p.look;
  q.onMove = [&](int16_t) {
    EXPECT_EQ(s.screen.at(4, 4).attr, 6);    // item 1 alternate
    EXPECT_EQ(s.screen.at(5, 4).attr, 112);  // item 2 highlighted
    EXPECT_EQ(s.screen.at(6, 4).attr, 7);    // unselectable
    EXPECT_EQ(s.screen.at(3, 3).attr, 15);   // frame
    EXPECT_EQ(s.screen.textAt(5, 4, 7), " item 2");
  };
  EXPECT_EQ(q.run(2).command, pick::Exit);
  EXPECT_EQ(s.screen.at(3, 3).ch, U' ');  // the screen under the list is back
}

TEST(PickList, UserKeysLeaveWithTheirCommandAndTheKey) {
  Session s(": <Down> <C-Enter>\n: <C-Right>\n: <C-r> <F1>\n");
  PickList p = menuList(s, 5);
  p.keys.set(kCtrlEnter, 14);
  p.keys.set(extKey(ext::CtrlRight), 16);
  p.keys.set(charKey(18), pick::None);  // ^R does nothing
  p.keys.set(extKey(ext::F1), 17);
  PickResult r = p.run(2);
  EXPECT_EQ(r.command, 14);
  EXPECT_EQ(r.choice, 3);
  EXPECT_TRUE(r.key.ctrl);
  EXPECT_EQ(p.run(r.choice).command, 16);
  r = p.run(5);
  EXPECT_EQ(r.command, 17);
  EXPECT_EQ(r.choice, 5);
}

TEST(PickList, NoRoomWhenTheScreenCannotBeSaved) {
  Session s;
  s.screen.failSaves = true;
  PickList p = menuList(s, 3);
  EXPECT_EQ(p.run(1).status, PickStatus::NoRoom);
  PickList off(s.screen, s.keys(), {70, 20, 90, 26}, {});
  s.screen.failSaves = false;
  EXPECT_EQ(off.run(1).status, PickStatus::NoRoom);
}

TEST(PickList, ColumnsScrollingAndEnds) {
  // 70 items in 2 columns, 11 visible rows.
  Session s(": <End> <Enter>\n: <Right> <Down> <Enter>\n: <PgDn> <Home> <Up> <Enter>\n");
  PickList p = menuList(s, 70);
  p.columns = 2;
  PickResult r = p.run(1);
  EXPECT_EQ(r.choice, 70);
  EXPECT_EQ(p.run(1).choice, 4);
  EXPECT_EQ(p.run(30).choice, 1);
}

TEST(PickList, HoldingAnArrowRedrawsTwoItemsPerKey) {
  std::string script = ":";
  for (int i = 0; i < 69; ++i) script += " <Down>";
  script += " <Esc>\n";
  Session s(script);
  CountingDisplay d;
  s.screen.setDisplay(&d);
  PickList p(s.screen, s.keys(), {20, 1, 61, 24}, {0x17, 0x17, 0x17, 0x71, 0x1A, 0x7A, 0x19});
  p.itemCount = 70;
  p.text = [](int16_t i) { return " curve " + std::to_string(i); };
  int sentAtFirstWait = -1, drawnAtFirstWait = 0;
  s.keys().setWaitHook([&] {
    s.screen.flush();
    if (sentAtFirstWait < 0) {
      sentAtFirstWait = d.cells;
      drawnAtFirstWait = p.itemsDrawn();
    }
  });
  PickResult r = p.run(1);
  EXPECT_EQ(r.choice, 70);
  int moves = 69, scrolls = 70 - 22;
  // A move inside the page redraws the two items; a scroll by one row redraws the page.
  EXPECT_LE(p.itemsDrawn() - drawnAtFirstWait, 2 * (moves - scrolls) + 22 * scrolls);
  // The terminal gets the changed cells only: about two rows of 40 per key, never the window.
  EXPECT_LT((d.cells - sentAtFirstWait) / moves, 2 * 40 + 1);
}

}  // namespace
}  // namespace kit
