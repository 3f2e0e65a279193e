/*
 * Checks the texts a protocol is made of and the file they are appended to. The text functions get
 * fixed values and are compared whole, so a change in joining, cutting or padding shows. The file
 * test carries one file, a.prt, through three ProtocolFile objects and compares its content, line
 * ends included.
 */
#include "acquire/commands/protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/textfiles.h"

namespace acquire {
namespace {

using fpk::Slurp;

struct LineCase {
  const char* what;
  std::string name, arg, err, status;
  std::vector<std::string> lines;
};

// The longest remark shows the cut: 80 characters less 10 for " [Fehler: " and 1 for "]" leave 69
// of the 90. A remark without name and argument starts with two blanks, one from joining the two
// empty texts and one from the remark's own prefix.
TEST(ProtocolLines, Table) {
  const std::string arg60(60, 'a');
  const std::vector<LineCase> cases = {
      {"a command without argument, error or result", "WartAnfang", "", "", "", {}},
      {"all blank", "", "", "", "", {}},
      {"argument", "   SollSweeps", "20", "", "", {"   SollSweeps 20"}},
      {"error and status on one line", "SolltEnd", "0", "parameter out of range", "x",
       {"SolltEnd 0 [Fehler: parameter out of range] [x]"}},
      {"remark alone", "", "", "", "keine Compilerschalter ", {"  [keine Compilerschalter ]"}},
      // 8 + 1 + 60 = 69 characters; the remark of 9 would make 78: a line of its own.
      {"78 characters split", "SollCalc", arg60, "", "abcdef", {"SollCalc " + arg60, " [abcdef]"}},
      {"77 characters stay", "SollCalc", arg60, "", "abcde", {"SollCalc " + arg60 + " [abcde]"}},
      {"error split, status joins the error line", "N", std::string(70, 'b'), "e", "s",
       {"N " + std::string(70, 'b'), " [Fehler: e] [s]"}},
      {"remarks after a colon argument", "BatGosub", ":my run.bat", "e", "s", {"BatGosub :my run.bat", " [Fehler: e] [s]"}},
      // A remark reads back as one: its text never closes it early, leaves it open or loses its end.
      {"a bracket that would close the remark", "", "", "':x] Ende'?? (NoCmd)", "", {"  [Fehler: ':x) Ende'?? (NoCmd)]"}},
      {"brackets in pairs stay, an open one not", "N", "1", "", "[Toluol] a[b", {"N 1 [[Toluol] a(b]"}},
      {"a long remark keeps its end", "N", "1", std::string(90, 'e'), "", {"N 1", " [Fehler: " + std::string(69, 'e') + "]"}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(ProtocolLines(c.name, c.arg, c.err, c.status), c.lines) << c.what;
}

TEST(TimeTexts, StampAndHours) {
  EXPECT_EQ(TimeStamp({2026, 3, 5, 9, 7, 0, 0}), "5.3. 9:07");
  EXPECT_EQ(TimeStamp({2026, 12, 24, 23, 59, 0, 0}), "24.12. 23:59");
  // 9 + 7 / 60 + 30 / 3600 = 9.125.
  EXPECT_FLOAT_EQ(TimeOfDayHours({2026, 1, 2, 9, 7, 30, 0}), 9.125f);
}

TEST(ScreenCopy, RowsStrippedAndEmptyOnesLeftOut) {
  // The X is character 89 of its row, past the 79 that are kept; the blanks before it are then
  // stripped as trailing ones.
  std::vector<std::string> rows = {"  Tzelle   1.000  " + std::string(70, ' ') + "X", "", "   ", "b"};
  EXPECT_EQ(ScreenCopyText("ZeigeCalib", rows), "ZeigeCalib [\r\nTzelle   1.000\r\nb ]\r\n");
}

TEST(ProtocolFile, AppendsAndCutsBackAFailedLine) {
  {
    ProtocolFile p;
    ASSERT_TRUE(p.Open("a.prt"));
    EXPECT_TRUE(p.AppendLine("eins"));
  }
  {
    ProtocolFile p;
    ASSERT_TRUE(p.Open("a.prt"));
    EXPECT_TRUE(p.AppendLine("zwei"));
  }
  EXPECT_EQ(Slurp("a.prt"), "eins\r\nzwei\r\n");
  // open, size, then the write fails; the file keeps its old lines.
  common::FailingSysFiles fs(4);
  ProtocolFile p(fs);
  ASSERT_TRUE(p.Open("a.prt"));
  EXPECT_FALSE(p.AppendLine("drei"));
  // failed() stays true for the life of the object, as neither Open() nor Close() resets it.
  // error() still holds the write's message, since AppendText() fetches it before cutting the file
  // back.
  EXPECT_TRUE(p.failed());
  EXPECT_NE(p.error().find("a.prt"), std::string::npos);
  p.Close();
  EXPECT_EQ(Slurp("a.prt"), "eins\r\nzwei\r\n");
}

}  // namespace
}  // namespace acquire
