// The curve list in scripted runs of its window: key scripts in, curve memory, screen and dump
// texts out.
#include "multifit/app/curvewindow.h"

#include <gtest/gtest.h>

#include "kit/session.h"

namespace multifit {
namespace {

struct Curve {
  int mr;
  float cReakt = 1e12f, cScav = 0;
};

class CurveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_.rawChannels = 1024;
    common::ComputeChannelLayout(layout_);
  }
  // Loads the curves as the class loader does (every curve 'D' and 'F', full windows).
  void Load(const std::vector<Curve>& curves) {
    mem_.StartClass();
    mem_.selection = {0, 1000, 0, 1000};
    mem_.StartClass();
    for (const Curve& s : curves) {
      common::DecayRecord& d = mem_.slot[0].decay;
      d = common::DecayRecord{};
      d.diskNr = 1;
      d.mrNr = static_cast<int16_t>(s.mr);
      d.pZelle = 100;
      d.TZelle = 300;
      d.cReakt = s.cReakt;
      d.cScav = s.cScav;
      d.dwellTime = 1e-4f;  // 0.1 ms per raw channel
      d.signal[2] = 100;
      ASSERT_TRUE(mem_.InsideWindow(layout_));
    }
    mem_.FinishClass();
  }
  // One visit of the list with the keys given (Esc is added at the end).
  bool Visit(const std::string& script) { return VisitKeys(kit::parseKeyScript(script + "\n: <Esc>\n")); }
  bool VisitKeys(const std::vector<kit::Key>& keys) {
    kit::Session s;
    s.script().add(keys);
    ConsoleListDialog ask(s.screen, s.keys(), [this](std::string_view t) { dump_ += t; });
    CurveList list(mem_, layout_, win_, ask);
    kit::PickKeys pk;
    BindListCommands(pk);
    const bool ok = RunCurveWindow(s.screen, s.keys(), pk, list);
    waits_ = s.waits;
    status_ = list.listStatus;
    choice_ = list.choice;
    return ok;
  }
  std::string Mrs() const {
    std::string out;
    for (int c = 1; c <= mem_.curveCount; ++c) out += (c > 1 ? "," : "") + std::to_string(mem_.curve(c).decay.mrNr);
    return out;
  }
  bool Seen(size_t wait, const std::string& text) const { return waits_.at(wait).find(text) != std::string::npos; }
  bool SeenAny(const std::string& text) const {
    for (const std::string& w : waits_)
      if (w.find(text) != std::string::npos) return true;
    return false;
  }

  common::ChannelLayout layout_;
  CurveMemory mem_;
  FitWindowDefaults win_;
  std::string dump_;
  std::vector<std::string> waits_;
  int status_ = -1;
  int choice_ = -1;
};

// The curve line: marks, identifier with '<', and the R/S bar chart (R wins a shared column).
TEST_F(CurveListTest, CurveLineColumns) {
  Load({{7, 2e12f, 4e15f}, {300, 1e12f, 2e15f}, {12, 0, 0}});
  CurveEntry& b = mem_.curve(2);
  b.toBeDrawn = false;
  b.singleChi2 = 3;
  b.fitFrom = 4;
  b.fitTo = 40;
  struct Case { int c; const char* line; };
  const Case cases[] = {
      {1, "DF     1/7                             R"},
      {2, " F!> 1/300<              R              "},
      {3, "DF    1/12  R                           "},
  };
  for (const Case& k : cases) EXPECT_EQ(CurveLine(mem_.curve(k.c), mem_.stats, layout_), k.line) << k.c;
  mem_.curve(3).decay.cScav = 4e15f;  // S alone at column 40, R at 13
  EXPECT_EQ(CurveLine(mem_.curve(3), mem_.stats, layout_), "DF    1/12  R                          S");
}

// The window: header with the arrows and " ^CR " only where it means something, the status
// line first; toggling 'F' moves the highlight on.
TEST_F(CurveListTest, ToggleAdvancesAndHeaderFollowsStatus) {
  Load({{1}, {2}, {3}});
  ASSERT_TRUE(Visit(": <C-Right> <Enter> <Enter> <C-Right> <C-Right> <C-Right> <C-Right>"));
  EXPECT_FALSE(mem_.curve(1).toBeFitted);
  EXPECT_FALSE(mem_.curve(2).toBeFitted);
  EXPECT_TRUE(mem_.curve(3).toBeFitted);
  EXPECT_EQ(choice_, 4);  // the highlight on curve 3
  EXPECT_TRUE(Seen(0, "╒══ CR ══ ^← ══ ^→ ══ ^CR ══ ESC ══ F1 ══╕")) << waits_[0];
  EXPECT_TRUE(Seen(0, "│ w0 dialog                              │")) << waits_[0];
  EXPECT_TRUE(Seen(0, "│DF     1/1  S                          R│"));
  EXPECT_TRUE(Seen(1, " ══ ^→ ═════════ ESC ══ F1 ")) << waits_[1];
  EXPECT_TRUE(Seen(1, "│ toggle (to be fitted)"));
  EXPECT_TRUE(Seen(3, "│D      1/2 "));
  EXPECT_TRUE(Seen(waits_.size() - 1, "│ delete record from list"));
}

// 'von' with tAnf 0 keeps the first channel (no '>'); one heading per visit, also when 'bis'
// follows; ^CR asks for the defaults and applies them to single curves or to all.
TEST_F(CurveListTest, FitLimitsAndTheirDumpHeadings) {
  Load({{1}, {2}, {3}});
  ASSERT_TRUE(Visit(": <C-Right> <C-Right> <C-Right> <Enter> <C-Right> <Up> <Enter>"));
  EXPECT_EQ(mem_.curve(1).fitFrom, layout_.firstChan);
  EXPECT_EQ(mem_.curve(1).fitTo, layout_.lastChan);  // tEnde 5 s lies beyond the decay
  EXPECT_EQ(dump_, "vorne  0.0 ms (zumindest jedoch einen Kanal) weglassen für:\r\n   1/1\r\n   1/1\r\n");
  EXPECT_EQ(CurveLine(mem_.curve(1), mem_.stats, layout_).substr(0, 12), "DF     1/1  ");

  // A new visit: tAnf 0.55 ms from ^CR for single curves, Return on curve 2; tEnde 2 ms for all.
  dump_.clear();
  ASSERT_TRUE(Visit(": <C-Right> <C-Right> <C-Right> <C-Enter>\n0,55\nn\n: <Down> <Enter> <C-Right> <C-Enter>\n2\nj"));
  EXPECT_EQ(mem_.curve(1).fitFrom, layout_.firstChan);
  EXPECT_EQ(layout_.chanEnd[static_cast<size_t>(mem_.curve(2).fitFrom)], 6);  // the first end from 0.55 ms on
  EXPECT_EQ(dump_,
            "vorne  0.6 ms (zumindest jedoch einen Kanal) weglassen für:\r\n   1/2\r\n"
            "alle Kurven fitten bis  2.0 ms\r\n");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(layout_.chanEnd[static_cast<size_t>(mem_.curve(c).fitTo)], 20) << c;  // the last end within 2 ms
  EXPECT_TRUE(SeenAny("  auf einzelne Kurven anwenden durch <Return>"));
  EXPECT_TRUE(SeenAny("│DF >   1/2<"));
  EXPECT_FLOAT_EQ(win_.tAnf, 0.00055f);
  EXPECT_FLOAT_EQ(win_.tEnde, 0.002f);
  // A time that fills its five columns stays apart from the words before it.
  dump_.clear();
  ASSERT_TRUE(Visit(": <C-Right> <C-Right> <C-Right> <C-Right> <C-Enter>\n1500\nj"));
  EXPECT_EQ(dump_, "alle Kurven fitten bis 1500.0 ms\r\n");
}

// Sort by [React]: 3, 1, 2 chosen in that order into a block starting above them give 1, 2, 3,
// a second 2 goes after the first; Home skips the block rows; each curve keeps its kFit
// amplitude; ^CR ends sorting.
TEST_F(CurveListTest, SortByReactInAscendingOrderWithTies) {
  Load({{10, 0}, {11, 3e12f}, {12, 1e12f}, {13, 2e12f}, {14, 2e12f}});
  for (int c = 1; c <= 5; ++c) {
    mem_.curve(c).inKFit = true;
    mem_.curve(c).kFitAmp = 1000 + mem_.curve(c).decay.mrNr;
  }
  ASSERT_TRUE(Visit(": <Enter> <C-Left> <C-Left> <Down> <Enter> <Enter> <Enter> <Enter> <Home> <Enter> <C-Enter>"));
  EXPECT_EQ(Mrs(), "10,12,13,14,11");
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(mem_.curve(c).kFitAmp, 1000 + mem_.curve(c).decay.mrNr) << c;
  EXPECT_EQ(status_, 7);
  EXPECT_TRUE(SeenAny("│ sort by [React]"));
}

// Touch sequence, then the block of three moved below: it ends directly above the cursor and
// the status is the w0 dialog again.
TEST_F(CurveListTest, MoveBlockBelow) {
  Load({{1}, {2}, {3}, {4}, {5}, {6}});
  ASSERT_TRUE(Visit(": <Enter> <C-Left> <C-Left> <C-Left> <Enter> <Enter> <Enter> <C-Right> <C-Right> <C-Right> "
                    "<Down> <Enter>"));
  EXPECT_EQ(Mrs(), "4,1,2,3,5,6");
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(Seen(waits_.size() - 1, "│ w0 dialog"));
  EXPECT_TRUE(SeenAny("│ move sorted block to (or ^CR)"));
}

// A block in the middle: a curve above it joins it in its place (the block grows upwards, the
// highlight stays), and the block moved to a cursor above it begins there.
TEST_F(CurveListTest, CurvesAboveTheBlock) {
  Load({{1, 5e12f}, {2, 1e12f}, {3, 3e12f}, {4, 2e12f}, {5, 4e12f}});
  // Return on curve 3 in status 0 starts the block there; by [React]: curve 3, then curve 1.
  ASSERT_TRUE(Visit(": <Down> <Down> <Enter> <C-Left> <C-Left> <Enter> <Up> <Up> <Enter>"));
  EXPECT_EQ(Mrs(), "2,3,1,4,5");
  EXPECT_EQ(choice_, 2);  // on curve 1, now the one with MR 2
  // A block of MR 4 and 5 at the end, moved to the cursor on MR 3: it begins there.
  ASSERT_TRUE(Visit(": <Down> <Down> <Down> <Enter> <C-Left> <C-Left> <Enter> <Enter> <C-Right> <C-Right> <Up> <Enter>"));
  EXPECT_EQ(Mrs(), "2,4,5,3,1");
  EXPECT_EQ(status_, 0);
}

// Ctrl-Left from status 0: to 8 without a block, to 9 with one; Ctrl-Right back to 0 empties it.
TEST_F(CurveListTest, CtrlLeftAndRightCycle) {
  Load({{1}, {2}});
  kit::Session s;
  ConsoleListDialog ask(s.screen, s.keys(), nullptr);
  CurveList l(mem_, layout_, win_, ask);
  l.Enter();
  l.CtrlLeft();
  EXPECT_EQ(l.StatusText(), " sort by [Scav]");
  l.listStatus = 0;
  l.sortLast = 1;  // a block of one curve
  l.CtrlLeft();
  EXPECT_EQ(l.StatusText(), " move sorted block to (or ^CR)");
  l.CtrlRight();
  EXPECT_EQ(l.listStatus, 0);
  EXPECT_TRUE(l.BlockEmpty());
  l.listStatus = 5;
  l.sortLast = 1;
  l.CtrlRight();  // into the sort statuses: the block stays
  EXPECT_FALSE(l.BlockEmpty());
  l.CtrlLeft();
  EXPECT_TRUE(l.BlockEmpty());
}

// Deleting the last curve leaves the highlight on the new last curve; deleting every curve
// closes the list.
TEST_F(CurveListTest, DeleteKeepsTheHighlightInTheList) {
  Load({{1}, {2}, {3}});
  ASSERT_TRUE(Visit(": <C-Right> <C-Right> <C-Right> <C-Right> <C-Right> <End> <Enter> <Enter>"));
  EXPECT_EQ(Mrs(), "1");
  EXPECT_EQ(choice_, 2);
  EXPECT_TRUE(SeenAny("│DF     1/2 "));
  ASSERT_TRUE(Visit(": <C-Right> <C-Right> <C-Right> <C-Right> <C-Right> <Enter>"));
  EXPECT_EQ(mem_.curveCount, 0);
}

// A Return with Ctrl held does nothing; Ctrl+Return (^J) in status 0 is the w0 dialog.
TEST_F(CurveListTest, CtrlHeldOnReturnAndTheW0Dialog) {
  Load({{1, 0}, {2}, {3, 0}});
  std::vector<kit::Key> keys = kit::parseKeyScript(": <C-Right>");
  keys.push_back(kit::Key{13, 0, false, true});
  for (const kit::Key& k : kit::parseKeyScript(": <Enter> <C-Left> <C-Enter>\nj\nj\n7,5\n: <Esc>")) keys.push_back(k);
  ASSERT_TRUE(VisitKeys(keys));
  EXPECT_FALSE(mem_.curve(1).toBeFitted);  // the Return without Ctrl
  EXPECT_TRUE(mem_.curve(2).toBeFitted);
  EXPECT_FALSE(mem_.curve(3).toBeFitted);  // a w0 curve
  EXPECT_EQ(layout_.chanEnd[static_cast<size_t>(mem_.curve(3).fitTo)], 72);  // the last end within 7.5 ms
  EXPECT_EQ(mem_.curve(2).fitTo, layout_.lastChan);
  EXPECT_EQ(dump_, "w0-Kurven ausschließen\r\nw0-Kurven fitten bis  7.5 ms\r\n");
  EXPECT_TRUE(SeenAny("für alle w0-Kurven 'fitten bis' setzen"));
  EXPECT_FALSE(SeenAny("alle w0-Kurven auf 'fitten' setzen"));
}

// F1 shows the help text and waits for a line.
TEST_F(CurveListTest, HelpText) {
  Load({{1}});
  ASSERT_TRUE(Visit(": <F1>\n"));
  EXPECT_TRUE(SeenAny("gezeichnet/gefittet wird, einzeln gefittet wurde, vorne/hinten Punkte fehlen.\n"));
  EXPECT_TRUE(SeenAny("F1     : zeigt diesen Text\n\nReturn"));
}

}  // namespace
}  // namespace multifit
