// Scripted runs of the whole menu: key scripts in, screens and files out.
#include "decayfit/app/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/sysfile.h"
#include "decayfit/core/batch.h"
#include "testsupport/scopedenv.h"
#include "testsupport/snapshots.h"
#include "testsupport/textfiles.h"

namespace decayfit {
namespace {

namespace fs = std::filesystem;

using fpk::AttrAt;
using fpk::Slurp;

const fs::path kTestData = fs::path(FPK_SOURCE_DIR) / "decayfit" / "testdata";

// Compares a file written by the run with its golden copy in testdata/golden.
void ExpectGolden(const std::string& file, const std::string& golden) {
  fpk::ExpectGolden(file, kTestData / "golden" / golden);
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    noIni_.emplace("FPK_TECHPLOT_INI", "no-techplot/pfade.sys");
  }

  void CopyKnown() { fs::copy_file(kTestData / "known.dec", "known.dec"); }

  // Runs the program on a key script; the screens at every wait end up in waits.
  int Run(const std::string& script, std::string graphicsFailure = {}) {
    kit::Session s(script);
    fs::remove_all("snap");
    fs::create_directories("snap");
    s.setSnapshotDir("snap", true, common::WriteFileWhole);
    kit::Graph g(std::make_unique<kit::HeadlessBackend>(graphicsFailure));
    int rc = 0;
    {
      App app(s, g);
      try {
        rc = app.Run();
      } catch (const kit::ProgramExit& e) {
        rc = e.code;
      }
      s.runExitHandlers();
      waits = s.waits;
      screen = s.screen.text();
      errors = s.errorLines();
      attrs = fpk::AttrSnapshots("snap", s.snapshotCount());
    }
    return rc;
  }
  bool Seen(const std::string& text) const {
    for (const std::string& w : waits)
      if (w.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> waits;
  std::vector<std::string> attrs;
  std::string screen;
  std::vector<std::string> errors;  // the lines for standard error

 private:
  std::optional<fpk::ScopedEnv> noIni_;
};

// Opens known.dec from MR 12 on, with the corrected decays in known.upd.
const std::string kOpen =
    ": <Enter>\n"  // " Files öffnen"
    "\n"           // protocol "eft"
    ": <C-y>\nknown.dec\n"
    "12\n"         // ab MR
    "\n"           // corrected curves: yes
    ": <C-y>\nknown.upd\n";
// " Startwerte/Fitlauf" with the defaults: plot, tAnf, tEnde, screen done, plot, new start point.
const std::string kFit = ": <Enter>\n: <Enter>\n\n\n: <PgDn>\n: <Enter>\n\n";

TEST_F(AppTest, FirstStartInAnEmptyDirectory) {
  ASSERT_EQ(Run(": <Enter>\n\n\n: <Esc>\n: <Esc>\n"), 0);
  EXPECT_EQ(Slurp("wahn.txt"), "");
  EXPECT_EQ(Slurp("tpl.txt"), "");
  EXPECT_TRUE(Seen("gib Filenamen ein: eft"));
  EXPECT_TRUE(Seen("gib Filenamen ein: .dec"));
  EXPECT_TRUE(Seen("File not found Press <Esc>"));
  // The menu at the first wait: unavailable items are ten blanks and "^".
  EXPECT_NE(waits.front().find("│ Files öffnen"), std::string::npos);
  EXPECT_NE(waits.front().find("│          ^"), std::string::npos);
  EXPECT_EQ(Slurp("fit_fnam.env"), "eft\r\n.dec\r\n.upd\r\n0.30  0.30  0.50  7.00    4.0   0\r\n");
  EXPECT_EQ(Slurp("eft"), "\r\nnew session,  2/01/2026\r\n");
}

TEST_F(AppTest, OpenSkipFitSaveAndGoldenFiles) {
  CopyKnown();
  ASSERT_EQ(Run(kOpen + kFit + ": <Enter>\n: <Esc>\n"), 0);
  EXPECT_TRUE(Seen("gib Filenamen ein: .upd"));
  EXPECT_TRUE(Seen("ab MR */nn ? (1)"));
  EXPECT_TRUE(Seen("│ offen: known.dec"));
  EXPECT_TRUE(Seen("│   4/12,  next:   4/13"));
  ExpectGolden("eft", "protocol.eft");
  ExpectGolden("wahn.txt", "wahn.txt");
  ExpectGolden("tpl.txt", "tpl.txt");
  ExpectGolden("known.upd", "known.upd");
  EXPECT_EQ(Slurp("fit_fnam.env"), "eft\r\nknown.dec\r\nknown.upd\r\n0.30  0.30  0.50  7.00    4.0  12\r\n");
}

// Corrected decays go nowhere when the answer says so, and never into the decay file being read
// (they would be read again as its next decays).
TEST_F(AppTest, CorrectedDecaysNeverGoIntoTheInputFile) {
  CopyKnown();
  const std::string known = Slurp("known.dec");
  fs::create_symlink("known.dec", "link.dec");
  const std::string intoInput = ": <Enter>\n\n: <C-y>\nknown.dec\n12\n\n: <C-y>\nlink.dec\n";
  ASSERT_EQ(Run(intoInput + kFit + ": <Enter>\n: <Esc>\n"), 0);
  EXPECT_TRUE(Seen("link.dec is the input file, nichts angehaengt"));
  EXPECT_EQ(Slurp("known.dec"), known);
  // Files opened again with "n": the corrected file of before gets nothing more.
  const std::string noCorrected = ": <Home> <Enter>\n\n: <C-y>\nknown.dec\n13\nn\n";
  ASSERT_EQ(Run(kOpen + noCorrected + kFit + ": <Enter>\n: <Esc>\n"), 0);
  EXPECT_EQ(Slurp("known.upd"), "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n");  // its header only
  EXPECT_EQ(Slurp("known.dec"), known);
}

TEST_F(AppTest, CommentAndResultShareOneProtocolLine) {
  CopyKnown();
  // After the fit the menu stands on " Ergebnis sichern"; the comment is item 7, then back to 6.
  ASSERT_EQ(Run(kOpen + kFit + ": <Down> <Enter>\nPropen 298 K\n: <Down> <Down> <Down> <Down> <Enter>\n: <Esc>\n"), 0);
  std::string prot = Slurp("eft");
  EXPECT_NE(prot.find("\r\nPropen 298 K  4/12 "), std::string::npos) << prot;
}

TEST_F(AppTest, TechplotFilesOfTheFittedDecay) {
  CopyKnown();
  ASSERT_EQ(Run(kOpen + kFit + ": <Up> <Enter>\n\n\n\n\nMR 12 bei 298 K\n\n: <Esc>\n"), 0);
  EXPECT_TRUE(Seen("Filenamen sollen so ./XXXXXY12.dec aussehen!"));
  EXPECT_TRUE(Seen("Y = '^' '_' für Glättung bzw. Modellkurve"));
  EXPECT_TRUE(Seen("Modellfktn in ./XXXXX_12.dec"));
  ExpectGolden("XXXXX^12.dec", "XXXXX^12.dec");
  ExpectGolden("XXXXX_12.dec", "XXXXX_12.dec");
}

TEST_F(AppTest, SecondTechplotCallOffersTheEnteredPrefix) {
  CopyKnown();
  // First call (menu at 3 after opening): prefix "run", no model file; second call (menu back
  // at 2): all defaults.
  ASSERT_EQ(Run(kOpen + ": <Down> <Down> <Enter>\n\n: <C-y>\nrun\n\n\nerste\nn\n" +
                ": <Down> <Down> <Down> <Enter>\n\n\n\n\nzweite\nn\n: <Esc>\n"),
            0);
  EXPECT_TRUE(Seen("nicht gefittet! Modellfkt aus Startwerten"));
  int shown = 0;
  for (size_t at = screen.find("Filenamen sollen so"); at != std::string::npos;
       at = screen.find("Filenamen sollen so", at + 1))
    ++shown;
  EXPECT_EQ(shown, 1) << screen;
  EXPECT_EQ(Slurp("run^12.dec").substr(0, 7), "zweite\r");  // the second call kept "run"
  EXPECT_FALSE(fs::exists("run_12.dec"));
}

TEST_F(AppTest, SkippingPastTheLastDecayLeavesNoneLoaded) {
  CopyKnown();
  ASSERT_EQ(Run(": <Enter>\n\n: <C-y>\nknown.dec\n99\n: <Esc>\n"), 0);
  EXPECT_NE(waits.back().find("│ Files öffnen"), std::string::npos);
  EXPECT_EQ(waits.back().find("next:"), std::string::npos);
  EXPECT_EQ(Slurp("eft"), "\r\nnew session,  2/01/2026\r\n");
}

TEST_F(AppTest, SettingsFileRoundTrip) {
  CopyKnown();
  std::ofstream("fit_fnam.env", std::ios::binary) << "mine.eft\r\nknown.dec\r\nmine.upd\r\n0.25  0.40  1.00  6.91    2.0  11\r\n";
  std::ofstream("mine.eft", std::ios::binary) << "";
  // Esc from the menu wherever it stands ends the program through its end steps.
  ASSERT_EQ(Run(": <Enter>\n\n\n\n: <Enter>\n: <Down> <Down> <Esc>\n"), 0);
  EXPECT_TRUE(Seen("gib Filenamen ein: mine.eft"));
  EXPECT_TRUE(Seen("ab MR */nn ? (12)"));
  EXPECT_TRUE(Seen("gib Filenamen ein: .upd"));  // mine.upd does not exist
  EXPECT_EQ(Slurp("fit_fnam.env"), "mine.eft\r\nknown.dec\r\n.upd\r\n0.25  0.40  1.00  6.91    2.0  11\r\n");
  EXPECT_NE(Slurp("mine.eft").find("lesen aus known.dec\r\nugnd-korrigiert schreiben nach .upd\r\n"), std::string::npos);
}

TEST_F(AppTest, SettingsFileThatCannotBeWrittenIsReported) {
  fs::create_directories("fit_fnam.env");  // a folder where the file should go
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Run(": <Esc>\n"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the terminal belongs to the screen
  EXPECT_NE(screen.find("Laufzeitfehler: fit_fnam.env"), std::string::npos) << screen;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Laufzeitfehler: fit_fnam.env: ", 0), 0u) << errors[0];
  EXPECT_TRUE(fs::is_directory("fit_fnam.env"));
}

TEST_F(AppTest, ZeroAmplitudeRuleOnTheStartValueScreen) {
  struct Case {
    const char* name;
    std::string screenKeys;
    int valuesWithError;  // value(error) pairs on the result line
  };
  const Case cases[] = {
      {"defaults: I1, w1 and ug free", ": <PgDn>\n", 3},
      // Leaving I2 at 0 hides w2; a non-zero I2 frees I2 and w2 again.
      {"I2 set to non-zero", ": <Down> <Down> <Down> <Down> <Down> <Up> <C-y>\n: 30000 <Down> <Down> <C-y>\n: 60 <PgDn>\n", 5},
      {"I2 set and cleared", ": <Down> <Down> <Down> <Down> <Down> <Up> <C-y>\n: 30000 <Down> <Up> <C-y>\n: 0 <Down> <PgDn>\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("eft");
    fs::remove("fit_fnam.env");
    fs::remove("known.dec");
    CopyKnown();
    ASSERT_EQ(Run(kOpen + ": <Enter>\n: <Enter>\n\n\n" + c.screenKeys + ": <Enter>\n\n: <Enter>\n: <Esc>\n"), 0);
    std::string prot = Slurp("eft");
    size_t at = prot.find("  4/12");
    ASSERT_NE(at, std::string::npos) << prot;
    std::string line = prot.substr(at, prot.find('\r', at) - at);
    int pairs = 0;
    for (char ch : line) pairs += ch == '(';
    EXPECT_EQ(pairs, c.valuesWithError) << line;
  }
}

TEST_F(AppTest, GrafikAnpassenKeepsDecadesAndPercentages) {
  // 3 decades, window from 29 %, height 45 %; the second visit offers what was entered.
  // Item 2 is not available, so Down goes from 1 to 3; the menu is at 3 after the dialogue.
  ASSERT_EQ(Run(": <Down> <Down> <Enter>\n2,5\n3\n0.8\n29\n45\n"
                ": <Down> <Enter>\n\n\n\n\n\n: <Esc>\n"),
            0);
  EXPECT_TRUE(Seen("Folgende Konstanten beeinflussen die Art der Darstellung\n"
                   "(in Klammern jeweils die aktuelle Einstellung als Default)"));
  EXPECT_TRUE(Seen("Spreizung der Zeitskala ? (  2.500)"));
  EXPECT_TRUE(Seen("Anzahl Dekaden im Log-Plot ? (  3.000)"));
  EXPECT_TRUE(Seen("für Residuum: Normierungsfaktor ? (  0.800)"));
  EXPECT_TRUE(Seen("   Anfang des Fensters (<100%) ? (29)"));
  EXPECT_TRUE(Seen("   Höhe des Fensters (%, von oben) ? (45)"));
  // 45 % is stored as 0.225, which is 0.2249999 in single precision: offered as 45 again.
  EXPECT_EQ(Slurp("fit_fnam.env"), ".eft\r\n.dec\r\n.upd\r\n0.29  0.22  0.80  6.91    2.5   0\r\n");
}

TEST_F(AppTest, WithoutGraphicsTheProgramRunsOnWithoutPlots) {
  CopyKnown();
  // No Enter for the plots: the fit run goes straight to its questions.
  ASSERT_EQ(Run(": <Esc>\n" + kOpen + ": <Enter>\n\n\n: <PgDn>\n\n: <Enter>\n: <Esc>\n", "kein Grafiktreiber"), 0);
  EXPECT_TRUE(Seen("kein Grafiktreiber Press <Esc>"));
  EXPECT_NE(Slurp("eft").find("  4/12 "), std::string::npos);
}

TEST_F(AppTest, MessagesOfFailedRunsGoToTheProtocol) {
  CopyKnown();
  // A start rate of 0 with amplitude 200000 cannot be evaluated.
  ASSERT_EQ(Run(kOpen + ": <Enter>\n: <Enter>\n\n\n: <Down> <Down> <C-y>\n: 0 <PgDn>\n: <Enter>\n\n: <Enter>\n"
                ": <Enter>\n: <Esc>\n"),  // saving anyway: no (the default)
            0);
  std::string prot = Slurp("eft");
  EXPECT_NE(prot.find("\r\nschlechte Startwerte oder falsche Freigaben\r\n"), std::string::npos) << prot;
  EXPECT_TRUE(Seen("nicht gefittet! trotzdem speichern?"));
  EXPECT_EQ(Slurp("wahn.txt"), "");  // the question was answered no
}

// A key typed while the fit runs (<Poll>) reaches its look at the keyboard and stops it.
TEST_F(AppTest, AKeyDuringTheFitStopsIt) {
  CopyKnown();
  ASSERT_EQ(Run(kOpen + ": <Enter>\n: <Enter>\n\n\n: <PgDn> <Poll> <Esc>\n: <Enter>\n\n: <Esc>\n"), 0);
  EXPECT_NE(Slurp("eft").find("\r\nAbbruch von Hand (keypressed)\r\n"), std::string::npos) << Slurp("eft");
  EXPECT_TRUE(Seen("Abbruch von Hand (keypressed)"));
}

TEST_F(AppTest, SavingANotFittedDecayWritesTheErrorsOfTheResultLine) {
  CopyKnown();
  // Fit and save 4/12, step to 4/13 and save it without a fit ("trotzdem speichern": yes): the
  // protocol repeats the last result with its errors, and wahn.txt must hold the same errors.
  ASSERT_EQ(Run(kOpen + kFit + ": <Enter>\n: <Enter>\n: <Down> <Down> <Down> <Enter>\n: j <Enter>\n: <Esc>\n"), 0);
  std::istringstream wahn(Slurp("wahn.txt"));
  std::vector<std::string> rates;
  for (std::string l; std::getline(wahn, l);)
    if (l.compare(0, 3, "  4") == 0) rates.push_back(l.substr(25, l.find(", ") - 25));
  ASSERT_EQ(rates.size(), 2u) << Slurp("wahn.txt");
  EXPECT_EQ(rates[1], rates[0]);
  EXPECT_NE(rates[0].substr(7), " 0.010");
}

TEST_F(AppTest, ZeroAmplitudeAttributes) {
  CopyKnown();
  // Leave I2 at 0 (fields 5-7 hidden), come back, set it to 30000 and go on to I3.
  ASSERT_EQ(Run(kOpen + ": <Enter>\n: <Enter>\n\n\n: <Down> <Down> <Down> <Down> <Down>\n: <Up>\n"
                           ": <C-y>\n: 30000 <Down> <Down> <Down> <Down>\n: <Esc>\n\n: <Esc>\n"),
                0);
  // The window starts at column 55, row 10: I2 is on screen row 13, w2 on row 14; values at
  // column 60, flags at column 71.
  const int cells[][2] = {{13, 60}, {13, 71}, {14, 60}, {14, 71}};
  auto look = [&](const std::string& snap) {
    std::vector<int> v;
    for (const auto& c : cells) v.push_back(AttrAt(snap, c[0], c[1]));
    return v;
  };
  std::vector<std::vector<int>> seen;
  for (const std::string& a : attrs)
    if (!a.empty()) seen.push_back(look(a));
  const std::vector<int> zero{0x06, 0x00, 0x00, 0x00}, shown{0x0F, 0x0F, 0x0F, 0x0F};
  auto hidden = std::find(seen.begin(), seen.end(), zero);  // amplitude 0: brown, the rest hidden
  ASSERT_NE(hidden, seen.end());
  EXPECT_NE(std::find(hidden, seen.end(), shown), seen.end());  // non-zero again: all bright white
  EXPECT_TRUE(Seen("Eingaben verwerfen(j/N) ?"));
}

TEST_F(AppTest, BatchLinesEqualTheInteractiveOnes) {
  CopyKnown();
  // Fit and save 4/12, step to 4/13, fit and save it.
  ASSERT_EQ(Run(kOpen + kFit + ": <Enter>\n: <Enter>\n" + kFit + ": <Enter>\n: <Esc>\n"), 0);
  std::string prot = Slurp("eft");
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--mr", "12-13", "--save", "--prot", "b.eft", "--upd", "b.upd"}, o), "");
  std::ostringstream out, err;
  ASSERT_EQ(RunBatch(o, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  int n = 0;
  for (std::string l; std::getline(lines, l); ++n) EXPECT_NE(prot.find("\r\n" + l + "\r\n"), std::string::npos) << l;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Slurp("b.upd"), Slurp("known.upd"));
}

}  // namespace
}  // namespace decayfit
