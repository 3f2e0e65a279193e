// Scripted runs of the whole menu with a stand-in fit driver: key scripts in, screens and files out.
#include "multifit/app/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cairo.h>

#include <set>

#include "common/sysfile.h"
#include "figure/cairo.h"
#include "kit/graph/backend.h"
#include "kit/stop.h"
#include "multifit/core/batch.h"
#include "multifit/fit/globalfit.h"
#include "testsupport/testfiles.h"
#include "testsupport/snapshots.h"
#include "testsupport/textfiles.h"

namespace multifit {
namespace {

namespace fs = std::filesystem;

using fpk::AttrAt;
using fpk::Lines;
using fpk::Slurp;

const fs::path kTestData = fs::path(FPK_SOURCE_DIR) / "multifit" / "testdata";

// Compares a file written by the run with its golden copy in testdata/golden.
void ExpectGolden(const std::string& file, const std::string& golden) {
  fpk::ExpectGolden(file, kTestData / "golden" / golden);
}

// Records every call with the mode and flags it saw; a kFit moves a0 to 99.
class RecordingDriver : public FitDriver {
 public:
  struct Call {
    char kind;  // 'f' eFit or kFit as by the mode, 'u' ug fit
    uint8_t mode;
    FlagSet active;
  };
  std::vector<Call> calls;
  bool kFitConverges = true;
  bool kFitUndetermined = false;  // converged, but the parameters not determined

  FitOutcome RunEFitOrKFit(CurveMemory& mem, ParamState& ps, FitIo& io) override {
    calls.push_back({'f', ps.fitMode, ps.active});
    if (ps.fitMode == kModeKFit) {
      ps.params[1] = 99;
      ps.kFitValid = kFitConverges;
      io.ShowAndLog("kFit " + std::to_string(mem.curveCount) + "\r\n");
      if (kFitConverges && kFitUndetermined) return FitOutcome::Undetermined;
      return kFitConverges ? FitOutcome::Converged : FitOutcome::Failed;
    }
    io.ShowAndLog("eFit " + std::to_string(mem.curveCount) + "\r\n");
    return FitOutcome::Converged;
  }
  FitOutcome RunUgFit(CurveMemory& mem, ParamState& ps, FitIo& io) override {
    calls.push_back({'u', ps.fitMode, ps.active});
    ps.fitMode = kModeEFit;
    io.ShowAndLog("ug " + std::to_string(mem.curveCount) + "\r\n");
    return FitOutcome::Converged;
  }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteDecayFile("k.dec", {{1, 100, 300}, {2, 101, 300}, {3, 50, 300}, {4, 51, 301}});
  }

  int Run(const std::string& script, const std::string& graphicsFailure = {}) {
    kit::Session s(script);
    fs::remove_all("snap");
    fs::create_directories("snap");
    s.setSnapshotDir("snap", true, common::WriteFileWhole);
    kit::Graph g(std::make_unique<kit::HeadlessBackend>(graphicsFailure));
    int rc = 0;
    {
      App app(s, g, driver);
      try {
        rc = app.Run();
      } catch (const kit::ProgramExit& e) {
        rc = e.code;
      }
      s.runExitHandlers();
      waits = s.waits;
      screen = s.screen.text();
      startA0 = static_cast<double>(app.core().ps.params[1]);
      settings = driver.settings;
      display = app.core().env.display;
      attrs = fpk::AttrSnapshots("snap", s.snapshotCount());
    }
    return rc;
  }
  bool Seen(const std::string& text) const {
    for (const std::string& w : waits)
      if (w.find(text) != std::string::npos) return true;
    return false;
  }

  RecordingDriver driver;
  std::vector<std::string> attrs;
  std::vector<std::string> waits;
  std::string screen;
  double startA0 = 0;
  fitcore::FitSettings settings;
  plotcore::MultiDisplayConsts display;

 private:
};

// Start-up: dump name, start point; then the load of k.dec by numbers (window defaults).
const std::string kStart = "\n\n";
const std::string kLoad = ": <Enter>\nk.dec\n\n\n\n\n\n\n";

TEST_F(AppTest, FirstStartInAnEmptyDirectoryAndEscFromTheMenu) {
  ASSERT_EQ(Run(kStart + ": <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("nützliche Files im aktuellen Directory:\n fir_Fnam.env  und   *.pkt\n\n"));
  EXPECT_TRUE(Seen("gib Namen von DumpFile ein: phe_o2.dmp"));  // phe_o2.dec with "dmp"
  EXPECT_TRUE(Seen("Startpunkt lesen aus phe_o2.pkt"));
  EXPECT_TRUE(Seen("File not found  ==> Defaults erzeugt"));
  EXPECT_TRUE(Seen("Startpunkt-File schreiben (j/N) ?"));
  // Only the first and the last item can be chosen; the others are blanks.
  EXPECT_NE(waits[2].find("│ pT-Klasse einlesen"), std::string::npos) << waits[2];
  EXPECT_NE(waits[2].find("│ Exit"), std::string::npos);
  EXPECT_EQ(waits[2].find("Startwerte setzen"), std::string::npos);
  EXPECT_EQ(Slurp("phe_o2.dmp"), "\r\nnew session, 02/01/2026\r\n");
  EXPECT_TRUE(fs::exists("was.txt") && fs::exists("wahn3.txt"));
  EXPECT_FALSE(fs::exists("phe_o2.pkt"));
  EXPECT_EQ(Slurp("fir_fnam.env"), FormatEnv(EnvSettings{}));
}

// Ctrl+C at the questions of the way out (start-point file, its name): the settings are still
// written, no start-point file, and the run ends with the code of Ctrl+C, not 0.
TEST_F(AppTest, CtrlCAtTheClosingQuestionsGivesTheStopCode) {
  for (const std::string& answer : {std::string(": <C-c>\n"), std::string("j\n: <C-c>\n")}) {
    SCOPED_TRACE(answer);
    fs::remove("fir_fnam.env");
    const int rc = Run(kStart + ": <Esc>\n" + answer);
    kit::clearStop();
    EXPECT_EQ(rc, 130);
    EXPECT_TRUE(fs::exists("fir_fnam.env"));
    EXPECT_FALSE(fs::exists("phe_o2.pkt"));
  }
}

// The load through the overview: the rectangle of the stored window, moved left and right
// again (22 then 24 pixels: 2 pixels to the right), takes the two decays near 100 mbar.
TEST_F(AppTest, LoadThroughTheOverview) {
  ASSERT_EQ(Run(kStart + ": <Enter>\nk.dec\nj\n\n: <Left> <Right> <Enter>\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("xAchse(log): p/mbar\nyAchse(lin): T/K\nBildausschnitt editieren (j/N) ?"));
  EXPECT_TRUE(Seen("│ Speicher: 2 Kurven"));
  PtWindows w;
  ASSERT_EQ(ParsePtEnv(Slurp("fir_pT.env"), w), "");
  EXPECT_GT(w.selection.pLow, 96.5f);
  EXPECT_LT(w.selection.pLow, 99.0f);
}

// The menu window from column 3, row 3 to column 33, row 18 in its colours; the highlight goes
// to the curve list after a load. Ctrl+Return, Ctrl-Left, Ctrl-Right and F1 carry out the
// highlighted item as Return does.
TEST_F(AppTest, MenuWindowColoursAndTheAddedKeys) {
  for (const char* key : {"<C-Enter>", "<C-Left>", "<C-Right>", "<F1>"}) {
    ASSERT_EQ(Run(kStart + ": " + key + "\nk.dec\n\n\n\n\n\n\n: <Esc>\n\n"), 0) << key;
    EXPECT_TRUE(Seen("│ Speicher: 2 Kurven")) << key;
  }
  const std::vector<std::string>& w = waits;
  size_t first = 0, loaded = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i].find("│ pT-Klasse einlesen") == std::string::npos) continue;
    if (first == 0) first = i;
    if (w[i].find("│ Speicher: 2 Kurven") != std::string::npos) loaded = i;
  }
  ASSERT_GT(loaded, first);
  std::istringstream rows(w[first]);
  std::string row;
  for (int r = 1; r <= 3; ++r) std::getline(rows, row);
  EXPECT_EQ(row.find("╒"), 2u);  // column 3
  EXPECT_EQ(AttrAt(attrs[first], 3, 3), 0x0F);
  EXPECT_EQ(AttrAt(attrs[first], 18, 33), 0x0F);
  EXPECT_EQ(AttrAt(attrs[first], 4, 5), 0x70);  // item 1 highlighted
  EXPECT_EQ(AttrAt(attrs[first], 5, 5), 0x07);  // an unselectable blank
  EXPECT_EQ(AttrAt(attrs[loaded], 5, 5), 0x70);  // item 2 highlighted after the load
  EXPECT_EQ(AttrAt(attrs[loaded], 4, 5), 0x07);
}

TEST_F(AppTest, LoadByNumbersThenTheNextClassShortcut) {
  ASSERT_EQ(Run(kStart + kLoad + ": <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Enter>\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("aus welchem File? .dec"));
  EXPECT_TRUE(Seen("│ Speicher: 2 Kurven"));
  EXPECT_TRUE(Seen("einfach nächste pT-Klasse einlesen(J/n) ?"));
  EXPECT_TRUE(Seen("│ Speicher: 2 Kurven"));
  EXPECT_EQ(Slurp("phe_o2.dmp"),
            "\r\nnew session, 02/01/2026\r\n"
            "2 Eingabe-Datensätze aus k.dec\r\np  100.5   T  300.0  maxKonz Toluol  2.500E12  O2   0 \r\n\r\n"
            "2 Eingabe-Datensätze aus k.dec\r\np  50.5   T  300.5  maxKonz Toluol  2.500E12  O2   0 \r\n\r\n");
  EXPECT_EQ(Slurp("fir_fnam.env").substr(0, 7), "k.dec\r\n");
  EXPECT_EQ(Slurp("fir_pT.env").size(), 32u);
}

// A key while the decays are read stops the load after the current one; the class read so far
// stays, with "Einlesen abgebrochen" on the screen and in the dump.
TEST_F(AppTest, AKeyStopsTheLoad) {
  std::vector<testing::Cond> conds;
  for (int mr = 1; mr <= 10; ++mr) conds.push_back({mr, 100, 300});
  testing::WriteDecayFile("ten.dec", conds);
  // Polls after the last answer: the discard at the start of the class, then one per decay.
  ASSERT_EQ(Run(kStart + ": <Enter>\nten.dec\n\n\n\n\n\n\n: <Poll 4> <Space>\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("│ Speicher: 2 Kurven"));
  EXPECT_NE(Slurp("phe_o2.dmp").find("Einlesen abgebrochen\r\n2 Eingabe-Datensätze aus ten.dec\r\n"), std::string::npos)
      << Slurp("phe_o2.dmp");
}

// Item 5 in ug mode edits the eFit set; item 4 then item 7 exchanges the sets twice, so the
// eFit uses the eFit flags and the kFit flags wait for the kFit.
// The known class (MR 1..10 of disk 3) by numbers, then the class after it by the shortcut.
TEST_F(AppTest, LoadLinesOfTheKnownClass) {
  fs::copy_file(kTestData / "known.dec", "known.dec");
  ASSERT_EQ(Run("known.dmp\n\n: <Enter>\nknown.dec\n\n\n\n\n\n\n: <Up> <Enter>\n\n: <Esc>\n\n"), 0);
  ExpectGolden("known.dmp", "load.dmp");
  EXPECT_TRUE(Seen("│ Speicher: 3 Kurven"));
}

TEST_F(AppTest, ModeSwitchesExchangeTheFlagSets) {
  const std::string script =
      ": <Down> <Down> <Down> <Enter>\n"  // item 5: k3 (field 9) toggled to fixed, PgDn
      ": <Tab> <Tab> <Tab> <Tab> <Tab> <Tab> <Tab> <Tab> <Tab> <Space> <PgDn>\n"
      ": <Enter>\n\n"                     // item 7 (highlighted after 5), "Return"
      ": <Down> <Down> <Enter>\n"          // item 4: a0 toggled to fixed in the kFit set
      ": <Tab> <Space> <PgDn>\n"
      ": <Up> <Enter>\n\n"                // item 7 (from 8)
      ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n\n"  // item 8, keep the result
      ": <Up> <Enter>\n: <Space>\n"        // item 6 (from 7), a key after the lines
      ": <Esc>\n\n";
  ASSERT_EQ(Run(kStart + kLoad + script), 0);
  FlagSet eFlags = kEFitDefaultFlags;
  eFlags[5] = false;
  const FlagSet kFlags{false, false, true, false, true, true, false, false, false, true};
  ASSERT_EQ(driver.calls.size(), 4u);
  EXPECT_EQ(driver.calls[0].mode, kModeEFit);
  EXPECT_EQ(driver.calls[0].active, eFlags);
  EXPECT_EQ(driver.calls[1].mode, kModeEFit);
  EXPECT_EQ(driver.calls[1].active, eFlags);
  EXPECT_EQ(driver.calls[2].mode, kModeKFit);
  EXPECT_EQ(driver.calls[2].active, kFlags);
  EXPECT_EQ(driver.calls[3].kind, 'u');
  EXPECT_EQ(driver.calls[3].mode, kModeUg);
  EXPECT_EQ(driver.calls[3].active, eFlags);
  // The start-value screen in kFit mode: I12 free and ug fixed whatever the set holds.
  EXPECT_TRUE(Seen("│I12[]                │\n"));
  EXPECT_TRUE(Seen("│ug[]           fest  │"));
  EXPECT_TRUE(Seen("│a0     4       fest  │"));
}

TEST_F(AppTest, KFitDiscardQuestionFollowsConvergence) {
  // Item 8 from 2: Down x6. Converged: default no, a0 stays 99.
  ASSERT_EQ(Run(kStart + kLoad + ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("Ergebnis verwerfen(j/N) ?"));
  EXPECT_EQ(startA0, 99);
  driver.kFitConverges = false;
  driver.calls.clear();
  ASSERT_EQ(Run(kStart + kLoad + ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("Ergebnis verwerfen(J/n) ?"));
  EXPECT_EQ(startA0, 4);  // the backup of the start values
  // Converged with parameters the data do not determine: offered for discarding like a failure.
  driver.kFitConverges = true;
  driver.kFitUndetermined = true;
  driver.calls.clear();
  ASSERT_EQ(Run(kStart + kLoad + ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("Ergebnis verwerfen(J/n) ?"));
  EXPECT_EQ(startA0, 4);
}

TEST_F(AppTest, UgFitTwiceThenPlotTechplotAndList) {
  // Item 6 (from 2: Down x4) twice: the highlight comes back to 2. Then item 3 (Down; Enter
  // leaves the plot), item 11 (from 4: Down x7; base name tp, factor 0.5) and item 2 (from 13:
  // Up x11), the curve list, left with Esc.
  const std::string ug = ": <Down> <Down> <Down> <Down> <Enter>\n: <Space>\n";
  const std::string down7 = ": <Down> <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n";
  const std::string up11 = ": <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Up> <Enter>\n";
  ASSERT_EQ(Run(kStart + kLoad + ug + ug + ": <Down> <Enter>\n: <Enter>\n" + down7 + "tp\n\n" + up11 + ": <Esc>\n: <Esc>\n\n"), 0);
  ASSERT_EQ(driver.calls.size(), 2u);
  EXPECT_EQ(driver.calls[1].kind, 'u');
  EXPECT_NE(Slurp("phe_o2.dmp").find("ug 2\r\nug 2\r\n"), std::string::npos);
  bool waitedWithoutMenu = false;  // the lines of the ug fit stay until a key
  for (const std::string& w : waits)
    if (w.find("ug 2") != std::string::npos && w.find("│ Exit") == std::string::npos) waitedWithoutMenu = true;
  EXPECT_TRUE(waitedWithoutMenu);
  EXPECT_TRUE(Seen("│ w0 dialog"));
  EXPECT_TRUE(Seen("kFit nicht verfügbar, keine .Kxx/.Xxx-Files"));
  EXPECT_TRUE(fs::exists("tp.D01"));
  EXPECT_TRUE(fs::exists("tp.D02"));
  EXPECT_FALSE(fs::exists("tp.E01"));
  EXPECT_NE(Slurp("phe_o2.dmp").find("Techplot: tp.*\r\n"), std::string::npos);
}

TEST_F(AppTest, CustomizeFitlaufAndGraphics) {
  // Item 9 from 2: Down x7, a start lambda of 0 (the fit would never move) and -1 refused; item
  // 10 next to it; 0 decades are refused.
  ASSERT_EQ(Run(kStart + kLoad + ": <Down> <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n0\n-1\n0.01\n0.5\n" +
                ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n3\n0\n4\n\n\n: <Esc>\n\n"),
            0);
  EXPECT_TRUE(Seen("Abbruch-Kriterium: 'deltaChi2<limit'"));
  EXPECT_FLOAT_EQ(settings.startLambda, 0.01f);
  EXPECT_FLOAT_EQ(settings.limit, 0.5f);
  EXPECT_TRUE(Seen("Start mit lambda= ? (  1.000E-3) 0\ngrößer als 0!\nStart mit lambda= ? (  1.000E-3) -1\n"
                   "größer als 0!\nStart mit lambda= ? (  1.000E-3) 0.01\n"));
  EXPECT_FLOAT_EQ(display.spreizung, 3);
  EXPECT_FLOAT_EQ(display.bandRange, 4 * plotcore::kLn10);
}

// The start point written at the end holds the kFit flags, also when the eFit set is active;
// a file with a ninth "f" frees ug, and fir_fnam.env keeps the names for the next run.
TEST_F(AppTest, StartPointAndEnvironmentAcrossRuns) {
  StartPoint p;
  p.rate[1] = 7.5L;
  p.kFree = {false, true, false, false, false, false, false, false, false, true};
  std::ofstream("mine.pkt", std::ios::binary) << FormatStartPoint(p) << "f";
  // Start point mine.pkt; the eFit (item 7, from 2 Down x5); at the end write mine.pkt anew.
  ASSERT_EQ(Run("\nmine.pkt\n" + kLoad + ": <Down> <Down> <Down> <Down> <Down> <Enter>\n\n: <Esc>\nj\n\n"), 0);
  ASSERT_EQ(driver.calls.size(), 1u);
  EXPECT_EQ(driver.calls[0].active, kEFitDefaultFlags);
  StartPoint back;
  EXPECT_EQ(ParseStartPoint(Slurp("mine.pkt"), back), "");
  EXPECT_EQ(back.rate[1], 7.5L);
  EXPECT_EQ(back.kFree, (FlagSet{false, true, false, false, false, false, false, false, false, false}));
  EnvSettings env;
  ASSERT_EQ(ParseEnv(Slurp("fir_fnam.env"), env), "");
  EXPECT_EQ(env.startPointName, "mine.pkt");
  EXPECT_EQ(env.decReadName, "k.dec");
  // The next run proposes the stored dump file, which now exists, and the stored start point.
  driver.calls.clear();
  ASSERT_EQ(Run("\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("gib Namen von DumpFile ein: phe_o2.dmp"));
  EXPECT_TRUE(Seen("Startpunkt lesen aus mine.pkt"));
  const std::string dump = Slurp("phe_o2.dmp");
  EXPECT_NE(dump.find("eFit 2\r\n\r\nnew session, 02/01/2026\r\n"), std::string::npos) << dump;
}

TEST_F(AppTest, UnreadableFilesKeepTheirDefaultsAndSaySo) {
  std::ofstream("fir_fnam.env", std::ios::binary) << "k.dec\r\nlog.dmp\r\nbad.pkt\r\n12 x\r\n";
  std::ofstream("bad.pkt", std::ios::binary) << "5 2e-11 0\r\nkaputt\r\n";
  ASSERT_EQ(Run("\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("fir_fnam.env nicht lesbar (Zahl 2 in Zeile 4 nicht lesbar), sonst Defaults"));
  EXPECT_TRUE(Seen("gib Namen von DumpFile ein: k.dmp"));  // log.dmp does not exist
  EXPECT_TRUE(Seen("bad.pkt nicht lesbar (Wert 4 in Zeile 2 nicht lesbar), sonst Defaults"));
  EXPECT_EQ(startA0, 5);
  // A folder or a FIFO where a file should be: refused at once.
  fs::create_directories("dir.pkt");
  ASSERT_EQ(Run("\ndir.pkt\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("dir.pkt nicht lesbar (not a regular file), sonst Defaults"));
  EXPECT_EQ(startA0, 4);
  ASSERT_EQ(::mkfifo("fifo.pkt", 0600), 0);
  ASSERT_EQ(Run("\nfifo.pkt\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("fifo.pkt nicht lesbar (not a regular file), sonst Defaults"));
  // Settings far larger than what they hold (8 GB, sparse) are refused without being read.
  for (const char* name : {"big.pkt", "fir_fnam.env"}) {
    std::ofstream{name};
    ASSERT_EQ(::truncate(name, 8LL << 30), 0);
  }
  ASSERT_EQ(Run("\nbig.pkt\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("fir_fnam.env nicht lesbar (more than 16384 bytes), sonst Defaults"));
  EXPECT_TRUE(Seen("big.pkt nicht lesbar (more than 4096 bytes), sonst Defaults"));
  EXPECT_LT(fs::file_size("fir_fnam.env"), 1000u);  // written anew at the end
}

// A settings file that cannot be written is reported and gives exit code 2; the other end
// steps still run.
TEST_F(AppTest, SettingsFileThatCannotBeWrittenIsReported) {
  fs::create_directories("fir_fnam.env");
  ASSERT_EQ(Run("\n\n: <Esc>\nj\nmine.pkt\n"), 2);
  EXPECT_NE(screen.find("Laufzeitfehler: fir_fnam.env"), std::string::npos) << screen;
  EXPECT_TRUE(fs::exists("mine.pkt"));
  EXPECT_TRUE(Seen("fir_fnam.env nicht lesbar (not a regular file), sonst Defaults"));
}

// Names are taken whole: a decay file of 44 characters is not the one of its first 40, and a
// start-point name longer than the 80 characters of a plain answer is read as typed.
TEST_F(AppTest, LongNamesAreTheFilesRead) {
  const std::string older = "cmp/" + std::string(32, 'a') + ".dec";  // 40 characters
  fs::create_directories("cmp");
  testing::WriteDecayFile(older, {{1, 50, 300}});
  testing::WriteDecayFile(older + ".new", {{1, 100, 300}, {2, 101, 300}, {3, 99, 300}});
  const std::string pkt = "cmp/" + std::string(120, 'p') + ".pkt";
  StartPoint p;
  p.rate[1] = 7.5L;
  fpk::WriteText(pkt, FormatStartPoint(p));
  ASSERT_EQ(Run("\n" + pkt + "\n: <Enter>\n" + older + ".new\n\n\n\n\n\n\n: <Esc>\n\n"), 0);
  EXPECT_TRUE(Seen("│ Speicher: 3 Kurven"));
  EXPECT_NE(Slurp("phe_o2.dmp").find("3 Eingabe-Datensätze aus " + older + ".new\r\n"), std::string::npos);
  EXPECT_EQ(startA0, 7.5);
  EnvSettings env;
  ASSERT_EQ(ParseEnv(Slurp("fir_fnam.env"), env), "");
  EXPECT_EQ(env.decReadName, older + ".new");
  EXPECT_EQ(env.startPointName, pkt);
}

// No output is the decay file read, under any name: the dump, the Techplot files (RUN.DEC
// holds MR 236, so RUN + ".D" + "EC" is RUN.DEC) and the start point are refused and asked
// again; a decay file that is one of the program's outputs is refused as well. A Techplot path
// into a missing folder is a message, and the menu goes on with the class.
TEST_F(AppTest, OutputsNeverTouchTheInput) {
  fpk::WriteText("fir_fnam.env", FormatEnv(EnvSettings{"RUN.DEC", "x.dmp", "x.pkt", {}}));
  testing::WriteDecayFile("RUN.DEC", {{236, 100, 300}, {237, 101, 300}});
  const std::string decay = Slurp("RUN.DEC");
  fs::create_symlink("was.txt", "link.dec");
  const std::string down9 = ": <Down> <Down> <Down> <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n";
  ASSERT_EQ(Run("./RUN.DEC\n\n\n"                          // dump: refused, then RUN.dmp
                ": <Enter>\nRUN.dmp\nlink.dec\nRUN.DEC\n\n\n\n\n\n\n"  // load: two refused
                + down9 + "RUN\nnodir/tp\n\n"                // Techplot: refused, then no folder
                ": <Up> <Up> <Enter>\ntp\n\n"                 // Techplot again, from Exit
                ": <Esc>\nj\nRUN.DEC\nmine.pkt\n"),         // start point: refused, then mine.pkt
            0);
  EXPECT_TRUE(Seen("./RUN.DEC is the input file"));
  EXPECT_TRUE(Seen("RUN.dmp is written by multifit"));
  EXPECT_TRUE(Seen("link.dec is written by multifit (was.txt)"));
  EXPECT_TRUE(Seen("RUN.DEC is the input file\n'Pfad\\Filename'"));
  EXPECT_TRUE(Seen("Techplot-Files nicht geschrieben: nodir/tp.DEC: "));
  EXPECT_TRUE(Seen("RUN.DEC is the input file\nFilename"));
  EXPECT_EQ(Slurp("RUN.DEC"), decay);
  EXPECT_TRUE(fs::exists("tp.DEC") && fs::exists("tp.DED"));
  EXPECT_TRUE(fs::exists("mine.pkt"));
  EXPECT_NE(Slurp("RUN.dmp").find("2 Eingabe-Datensätze aus RUN.DEC"), std::string::npos);
  EXPECT_EQ(Slurp("was.txt"), "");
}

// A start-point file the user may not write is said at the end, and the question comes again.
TEST_F(AppTest, ReadOnlyStartPointIsNotReplaced) {
  fpk::WriteText("ro.pkt", "old");
  ASSERT_EQ(::chmod("ro.pkt", 0444), 0);
  ASSERT_EQ(Run("\n\n: <Esc>\nj\nro.pkt\nn\n"), 0);
  EXPECT_TRUE(Seen("ro.pkt: not writable, left as it is\nStartpunkt-File schreiben (j/N) ?"));
  EXPECT_EQ(Slurp("ro.pkt"), "old");
  EXPECT_TRUE(fs::exists("fir_fnam.env"));
}

// Without graphics the message is acknowledged and the program runs on, without the added keys.
TEST_F(AppTest, FailedGraphicsStartIsReportedOnce) {
  ASSERT_EQ(Run(": <Esc>\n\n\n: <F1> <Down> <Enter>\n\n", "kein Grafiktreiber"), 0);
  EXPECT_TRUE(Seen("kein Grafiktreiber Press <Esc>"));
  EXPECT_FALSE(Seen("aus welchem File?"));  // F1 did nothing; Down and Enter chose Exit
  EXPECT_TRUE(Seen("Startpunkt-File schreiben"));
  EXPECT_EQ(Slurp("phe_o2.dmp"), "\r\nnew session, 02/01/2026\r\n");
}

}  // namespace
}  // namespace multifit

namespace multifit {
namespace {

const BatchClock kFakeClock{2, 1, 2026, [] { return std::string("09:07:00"); }};


int Batch(const std::vector<std::string>& args, FitDriver& d, std::string* out = nullptr, std::string* err = nullptr) {
  BatchOptions o;
  std::ostringstream so, se;
  std::string e = ParseBatchArgs(args, o);
  int rc = e.empty() ? RunBatch(o, d, kFakeClock, so, se) : 2;
  if (out) *out = so.str();
  if (err) *err = e.empty() ? se.str() : e;
  return rc;
}

// The batch mode runs the code of the menu items: its dump file is the dump file of a scripted
// menu run with the same steps, and its standard output holds the same lines.
TEST_F(AppTest, BatchEqualsAScriptedMenuRun) {
  ASSERT_EQ(Run("k.dmp\n\n" + kLoad + ": <Down> <Down> <Down> <Down> <Down> <Enter>\n\n" +
                ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter>\n\n: <Esc>\n\n"),
            0);
  const std::string menuDump = Slurp("k.dmp");
  fs::create_directories("batch");
  fs::copy_file("k.dec", "batch/k.dec");
  fs::current_path("batch");
  RecordingDriver d;
  std::string out;
  ASSERT_EQ(Batch({"--batch", "k.dec", "--do", "efit,kfit"}, d, &out), 0);
  EXPECT_EQ(Slurp("k.dmp"), menuDump);
  std::string noCr = "window 96,104,298,305 (mbar, K): the built-in default (no fir_pT.env)\n";
  for (char c : menuDump)
    if (c != '\r') noCr += c;
  EXPECT_EQ(out, noCr);
  EXPECT_FALSE(fs::exists("fir_pT.env"));
  EXPECT_FALSE(fs::exists("fir_fnam.env"));
  EXPECT_TRUE(fs::exists("was.txt") && fs::exists("wahn3.txt"));
  ASSERT_EQ(d.calls.size(), 2u);
  EXPECT_EQ(d.calls[0].active, kEFitDefaultFlags);
  EXPECT_EQ(d.calls[1].mode, kModeKFit);
}

// The tables replace their files at the end of the run, through the file seam: never an input
// or another output of the run, never through a FIFO; a table that cannot be written is a
// failed run (exit code 2) after the fits.
TEST_F(AppTest, BatchTablesObeyTheFileRules) {
  fs::create_directories("dir");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  std::ofstream("s.pkt", std::ios::binary) << FormatStartPoint(StartPoint{});
  const std::string before = Slurp("k.dec");
  struct Case {
    std::vector<std::string> args;
    int code;
    bool refused;     // before the run: no fit
    const char* err;  // the start of the error output; empty: none
  } cases[] = {
      {{"--csv", "k.dec"}, 2, true, "multifit: --csv k.dec is the input file\n"},
      {{"--csv-curves", "./k.dmp"}, 2, true, "multifit: --csv-curves ./k.dmp is k.dmp\n"},
      {{"--csv", "was.txt"}, 2, true, "multifit: --csv was.txt is was.txt\n"},
      {{"--start", "s.pkt", "--csv", "s.pkt"}, 2, true, "multifit: --csv s.pkt is s.pkt\n"},
      {{"--csv", "t.csv", "--csv-curves", "t.csv"}, 2, true, "multifit: --csv and --csv-curves name the same file\n"},
      {{"--csv", "fifo"}, 2, false, "multifit: fifo: not a regular file\n"},
      {{"--csv-curves", "dir"}, 2, false, "multifit: dir: not a regular file\n"},
      {{"--csv", "none/t.csv"}, 2, false, "multifit: none/"},
      {{"--csv", "t.csv", "--csv-curves", "u.csv"}, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RecordingDriver d;
    std::vector<std::string> args = {"--batch", "k.dec"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out, err;
    EXPECT_EQ(Batch(args, d, &out, &err), c.code) << c.args.back();
    if (*c.err == 0) EXPECT_EQ(err, "");
    else EXPECT_EQ(err.find(c.err), 0u) << c.args.back() << ": " << err;
    EXPECT_EQ(d.calls.empty(), c.refused) << c.args.back();
    EXPECT_EQ(Slurp("k.dec"), before);
  }
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_EQ(fpk::Lines(Slurp("t.csv")).size(), 2u);  // header and the class
  EXPECT_EQ(Slurp("u.csv").substr(0, 25), "file,class,disk,MR,p_mbar");
}

// --classes all ends on a file whose identifiers repeat (two sums of other files, both 1/1 and
// 1/2): each class follows the one before it in the file.
TEST_F(AppTest, BatchOfAllClassesEndsWhenIdentifiersRepeat) {
  testing::WriteDecayFile("rep.dec", {{1, 100, 300}, {2, 101, 300}, {1, 50, 300}, {2, 51, 300}});
  RecordingDriver d;
  std::string out;
  ASSERT_EQ(Batch({"--batch", "rep.dec", "--window", "90,110,290,310", "--do", "kfit", "--classes", "all"}, d, &out), 0);
  EXPECT_EQ(d.calls.size(), 2u);
  EXPECT_NE(out.find("p  50.5"), std::string::npos) << out;
}

TEST_F(AppTest, BatchOptionsAndExitCodes) {
  RecordingDriver d;
  std::string out, err;
  // Every class to the end of the file, each with the ug fit then the kFit.
  ASSERT_EQ(Batch({"--batch", "k.dec", "--window", "90,110,290,310", "--do", "ug,kfit", "--classes", "all"}, d, &out), 0);
  EXPECT_EQ(d.calls.size(), 4u);
  EXPECT_NE(out.find("2 Eingabe-Datensätze aus k.dec\np  50.5"), std::string::npos) << out;
  // --from past the first class, a start-point file, a kFit that does not converge: code 1.
  StartPoint p;
  p.rate[1] = 11;
  std::ofstream("s.pkt", std::ios::binary) << FormatStartPoint(p);
  d.calls.clear();
  d.kFitConverges = false;
  ASSERT_EQ(Batch({"--batch", "k.dec", "--from", "3", "--window", "40,60,290,310", "--do", "kfit", "--start", "s.pkt"}, d, &out), 1);
  ASSERT_EQ(d.calls.size(), 1u);
  EXPECT_NE(out.find("kFit 2"), std::string::npos);
  // A fir_pT.env is read when no --window is given (and left alone); no class inside: code 1.
  PtWindows w;
  w.selection = {500, 600, 290, 310};
  std::ofstream("fir_pT.env", std::ios::binary) << FormatPtEnv(w);
  EXPECT_EQ(Batch({"--batch", "k.dec"}, d, &out, &err), 1);
  EXPECT_NE(err.find("no decay inside the window"), std::string::npos);
  EXPECT_EQ(Slurp("fir_pT.env"), FormatPtEnv(w));
  // Without --window the first line says which window was taken and where it came from.
  EXPECT_TRUE(out.starts_with("window 500,600,290,310 (mbar, K) from fir_pT.env\n")) << out;
  Batch({"--batch", "k.dec", "--window", "90,110,290,310"}, d, &out, &err);
  EXPECT_FALSE(out.starts_with("window")) << out;  // given on the command line: said there
  // A stop request before the second step: the first step's lines are in the files, code 130.
  d.calls.clear();
  d.kFitConverges = true;
  BatchOptions so;
  ASSERT_EQ(ParseBatchArgs({"--batch", "k.dec", "--window", "90,110,290,310"}, so), "");
  int asked = 0;
  so.stopSignal = [&asked] { return ++asked >= 3 ? 2 : 0; };
  std::ostringstream sout, serr;
  EXPECT_EQ(RunBatch(so, d, kFakeClock, sout, serr), 130);
  EXPECT_EQ(d.calls.size(), 1u);
  EXPECT_NE(serr.str().find("stopped by signal 2"), std::string::npos);
  EXPECT_NE(sout.str().find("eFit 2"), std::string::npos);
  // A damaged last decay ends the file early: the class before it is fitted, but the run is
  // not complete (code 1), and the reader names the damage.
  const std::string whole = testing::DecayFileText({{1, 100, 300}, {2, 101, 300}, {3, 100, 300}});
  std::ofstream("torn.dec", std::ios::binary) << whole.substr(0, whole.size() - 40);
  d.calls.clear();
  EXPECT_EQ(Batch({"--batch", "torn.dec", "--window", "90,110,290,310"}, d, &out, &err), 1);
  EXPECT_EQ(d.calls.size(), 2u);
  EXPECT_NE(out.find("2 Eingabe-Datensätze aus torn.dec"), std::string::npos) << out;
  EXPECT_NE(err.find("fehlerhaft"), std::string::npos) << err;
  // Without --window the window is fir_pT.env's: one that cannot be read stops the run (code
  // 2) instead of loading the built-in window in its place; with --window it is not needed.
  fs::remove("fir_pT.env");
  fs::create_directories("fir_pT.env");
  d.calls.clear();
  EXPECT_EQ(Batch({"--batch", "k.dec"}, d, &out, &err), 2);
  EXPECT_EQ(err, "multifit: fir_pT.env: not a regular file\n");
  EXPECT_TRUE(d.calls.empty());
  EXPECT_EQ(Batch({"--batch", "k.dec", "--window", "90,110,290,310"}, d, &out, &err), 0) << err;
  fs::remove("fir_pT.env");
  std::ofstream("fir_pT.env", std::ios::binary) << FormatPtEnv(w).substr(0, 20);
  EXPECT_EQ(Batch({"--batch", "k.dec"}, d, &out, &err), 2);
  EXPECT_EQ(err, "multifit: fir_pT.env: nur 20 von 32 Bytes\n");
  fs::remove("fir_pT.env");
  // A file that is no decay file: the reader's message and the run's own line on standard error.
  std::ofstream("junk.dec", std::ios::binary) << "hallo\r\n";
  EXPECT_EQ(Batch({"--batch", "junk.dec"}, d, &out, &err), 2);
  EXPECT_NE(err.find("falsches Format: kein ANFANG DER UEBERTRAGUNG\n"), std::string::npos) << err;
  EXPECT_NE(err.find("multifit: no decay in junk.dec"), std::string::npos);
  struct Bad { std::vector<std::string> args; };
  const Bad bad[] = {{{}}, {{"--batch"}}, {{"--batch", "k.dec", "--do", "efit,fit"}}, {{"--batch", "k.dec", "--from", "1000"}},
                     {{"--batch", "k.dec", "--window", "1,2,3"}}, {{"--batch", "k.dec", "--classes", "0"}},
                     {{"--batch", "k.dec", "--bogus"}}, {{"--batch", "none.dec"}}, {{"--batch", "k.dec", "--start", "none.pkt"}}};
  for (const Bad& b : bad) {
    EXPECT_EQ(Batch(b.args, d, &out, &err), 2) << (b.args.empty() ? "" : b.args.back());
    EXPECT_FALSE(err.empty());
  }
  // A start-point file that is a FIFO is refused at once, not waited on.
  ASSERT_EQ(::mkfifo("fifo.pkt", 0600), 0);
  EXPECT_EQ(Batch({"--batch", "k.dec", "--start", "fifo.pkt"}, d, &out, &err), 2);
  EXPECT_EQ(err, "multifit: cannot read fifo.pkt: not a regular file\n");
  // A start value outside the start-value screen's range is refused as the screen refuses it.
  std::ofstream("huge.pkt", std::ios::binary) << "1e300 2e-11 0\r\n2e-13 80 2e-14 0\r\nff ff";
  d.calls.clear();
  EXPECT_EQ(Batch({"--batch", "k.dec", "--start", "huge.pkt"}, d, &out, &err), 2);
  EXPECT_EQ(err, "multifit: huge.pkt: a0 = 1e+300 ausserhalb -99..999\n");
  EXPECT_TRUE(d.calls.empty());
  // A start-point file or fir_pT.env of 8 GB (sparse) is refused without being read.
  for (const char* name : {"big.pkt", "fir_pT.env"}) {
    std::ofstream{name};
    ASSERT_EQ(::truncate(name, 8LL << 30), 0);
  }
  EXPECT_EQ(Batch({"--batch", "k.dec", "--start", "big.pkt", "--window", "90,110,290,310"}, d, &out, &err), 2);
  EXPECT_EQ(err, "multifit: cannot read big.pkt: more than 4096 bytes\n");
  EXPECT_EQ(Batch({"--batch", "k.dec"}, d, &out, &err), 2);
  EXPECT_EQ(err, "multifit: fir_pT.env: more than 1024 bytes\n");
}

// Usage errors: one line saying what is wrong, code 2. A second value of an option would
// silently win over the first.
TEST_F(AppTest, BatchUsageErrors) {
  RecordingDriver d;
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--batch", "k.dec", "--do", ""}, "--do needs at least one of efit, kfit, ug"},
      {{"--batch", "k.dec", "--window", "110,90,290,310"}, "--window holds nothing: PLOW must be below PHIGH and TLOW below THIGH"},
      {{"--batch", "k.dec", "--window", "90,90,290,310"}, "--window holds nothing: PLOW must be below PHIGH and TLOW below THIGH"},
      {{"--batch", "k.dec", "--window", "90,110,310,290"}, "--window holds nothing: PLOW must be below PHIGH and TLOW below THIGH"},
      {{"--batch", "a.dec", "--batch", "k.dec"}, "--batch given twice"},
      {{"--batch", "k.dec", "--from", "1", "--do", "efit", "--from", "2"}, "--from given twice"},
      {{"--batch", "k.dec", "--window", "90,110,290,310", "--window", "1,2,3,4"}, "--window given twice"},
      {{"--batch", "k.dec", "--dump", ""}, "--dump needs a file name"},
      {{"--batch", "k.dec", "--bg", "per-Kurve"}, "--bg needs subtracted or per-curve"},
      {{"--batch", "k.dec", "--bg"}, "--bg needs subtracted or per-curve"},
      {{"--batch", "k.dec", "--bg", "per-curve", "--bg", "subtracted"}, "--bg given twice"},
      {{"--batch", "k.dec", "--jobs", "0"}, "--jobs needs a number of threads 1..1024"},
      {{"--batch", "k.dec", "--jobs", "8x"}, "--jobs needs a number of threads 1..1024"},
      {{"--batch", "k.dec", "--jobs", "1025"}, "--jobs needs a number of threads 1..1024"},
      {{"--batch", "k.dec", "--jobs"}, "--jobs needs a number of threads 1..1024"},
      {{"--batch", "k.dec", "--jobs", "2", "--jobs", "3"}, "--jobs given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string out, err;
    EXPECT_EQ(Batch(c.args, d, &out, &err), 2) << c.error;
    EXPECT_EQ(err, c.error);
  }
  EXPECT_TRUE(d.calls.empty());
  EXPECT_FALSE(fs::exists("k.dmp"));
}

// No output of the batch mode is the decay file it reads, by any name: refused with code 2
// before anything is written. A missing decay file is "not found", and no dump file appears.
TEST_F(AppTest, BatchOutputsNeverTouchTheInput) {
  RecordingDriver d;
  const std::string decay = Slurp("k.dec");
  fs::copy_file("k.dec", "run.dmp");
  fs::create_directories("sub");
  fs::copy_file("k.dec", "sub/k.dec");
  fs::create_symlink("k.dec", "wahn3.txt");
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--batch", "run.dmp"}, "multifit: the dump file run.dmp is the input file\n"},
      {{"--batch", "./k.dec", "--dump", "k.dec"}, "multifit: the dump file k.dec is the input file\n"},
      {{"--batch", "k.dec"}, "multifit: wahn3.txt is the input file\n"},
      {{"--batch", "MISSING.dec"}, "multifit: MISSING.dec not found\n"},
      {{"--batch", "sub/k.dec", "--dump", "./was.txt"}, "multifit: the dump file ./was.txt is was.txt\n"},
      {{"--batch", "sub/k.dec", "--dump", "s.pkt", "--start", "s.pkt"}, "multifit: the dump file s.pkt is s.pkt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string out, err;
    EXPECT_EQ(Batch(c.args, d, &out, &err), 2) << c.error;
    EXPECT_EQ(err, c.error);
  }
  EXPECT_TRUE(d.calls.empty());
  EXPECT_EQ(Slurp("k.dec"), decay);
  EXPECT_EQ(Slurp("run.dmp"), decay);
  EXPECT_FALSE(fs::exists("MISSING.dmp"));
  EXPECT_FALSE(fs::exists("k.dmp"));
  EXPECT_FALSE(fs::exists("was.txt"));
  // The dump goes to the current folder (the data's folder is only read), or where --dump says.
  fs::remove("wahn3.txt");
  std::string out, err;
  ASSERT_EQ(Batch({"--batch", "sub/k.dec", "--window", "90,110,290,310"}, d, &out, &err), 0) << err;
  EXPECT_TRUE(fs::exists("k.dmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator{}), 1);
  ASSERT_EQ(Batch({"--batch", "sub/k.dec", "--window", "90,110,290,310", "--dump", "mine.log"}, d, &out, &err), 0);
  EXPECT_NE(Slurp("mine.log").find("2 Eingabe-Datensätze aus sub/k.dec"), std::string::npos);
}

}  // namespace
}  // namespace multifit

namespace multifit {
namespace {

// The real fits on the known class: eFit (item 7), kFit kept (item 8), ug fit (item 6) twice.
class KnownClassTest : public AppTest {
 protected:
  int RunReal(const std::string& script, bool bgPerCurve = false) {
    kit::Session s(script);
    kit::Graph g(std::make_unique<kit::HeadlessBackend>());
    KineticFit fit;
    fit.bgPerCurve = bgPerCurve;
    int rc = 0;
    {
      App app(s, g, fit);
      fit.SetLayout(app.core().dec.layout());
      try {
        rc = app.Run();
      } catch (const kit::ProgramExit& e) {
        rc = e.code;
      }
      s.runExitHandlers();
      waits = s.waits;
      screen = s.screen.text();
    }
    return rc;
  }
};

const std::string kKnownLoad = "known.dmp\n\n: <Enter>\nknown.dec\n\n\n\n\n\n\n";
// From 2; the second Enter leaves the plot of the run.
const std::string kEFit = ": <Down> <Down> <Down> <Down> <Down> <Enter> <Enter>\n\n";
const std::string kKFit = ": <Down> <Down> <Down> <Down> <Down> <Down> <Enter> <Enter>\n\n";  // kept

TEST_F(KnownClassTest, GoldenTablesAndBatchOfTheSameSteps) {
  fs::copy_file(kTestData / "known.dec", "known.dec");
  ASSERT_EQ(RunReal(kKnownLoad + kEFit + kKFit + ": <Esc>\n\n"), 0);
  ExpectGolden("known.dmp", "efit_kfit.dmp");
  ExpectGolden("was.txt", "was.txt");
  ExpectGolden("wahn3.txt", "wahn3.txt");
  EXPECT_TRUE(Seen(" Summe"));
  const std::string menuDump = Slurp("known.dmp");

  fs::create_directories("batch");
  fs::copy_file("known.dec", "batch/known.dec");
  fs::current_path("batch");
  KineticFit fit;
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--do", "efit,kfit"}, o), "");
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch(o, fit, kFakeClock, out, err, [&fit](const common::ChannelLayout& l) { fit.SetLayout(l); }), 0)
      << err.str();
  EXPECT_EQ(Slurp("known.dmp"), menuDump);
  EXPECT_EQ(Slurp("was.txt"), Slurp("../was.txt"));
  std::string noCr = "window 96,104,298,305 (mbar, K): the built-in default (no fir_pT.env)\n";
  for (char c : menuDump)
    if (c != '\r') noCr += c;
  EXPECT_EQ(out.str(), noCr);
}

// The known class with every decay at the last one's concentrations: the kFit converges but
// cannot tell a0 from k1 R, so the batch names the parameters, writes no was.txt record and
// ends with code 1.
TEST_F(KnownClassTest, BatchOfAKFitThatDeterminesNothingEndsWithCode1) {
  common::DecReader in;
  in.Open((kTestData / "known.dec").string());
  std::vector<common::DecayRecord> decays;
  for (common::DecayRecord d; in.isOpen() && in.Read(d);) decays.push_back(d);
  std::string text = common::FormatDecHeader(in.layout().linesPerRecord, in.layout().rawChannels);
  for (common::DecayRecord& d : decays) {
    d.cReakt = decays.back().cReakt;
    d.cScav = decays.back().cScav;
    common::AppendDecayText(text, in.layout(), d, true);
  }
  common::testing::WriteText("one.dec", text);
  KineticFit fit;
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "one.dec", "--do", "kfit", "--csv", "c.csv"}, o), "");
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch(o, fit, kFakeClock, out, err, [&fit](const common::ChannelLayout& l) { fit.SetLayout(l); }), 1)
      << err.str();
  EXPECT_NE(out.str().find("kFit: Parameter nicht bestimmt: a0 k1"), std::string::npos) << out.str();
  EXPECT_EQ(Slurp("was.txt"), "");
  // The table's status says so too.
  EXPECT_NE(Slurp("c.csv").find(",kFit: Parameter nicht bestimmt: a0 k1"), std::string::npos) << Slurp("c.csv");
}

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<std::pair<std::string, size_t>*>(closure);
  if (s->second + length > s->first.size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(s->first.data() + s->second, length, data);
  s->second += length;
  return CAIRO_STATUS_SUCCESS;
}

// The rate plot of the known class: 13 curves, 8 without scavenger (2 of them without reactant,
// so with one exponential) and 5 with (1 without reactant). The SVG holds a filled mark per
// eFit rate and per legend entry, an error bar per rate, and per scavenger concentration the
// kFit's two lines (and the legend's line) in that group's colour; the PNG has the figure's size
// and is drawn in more than a few colours.
TEST_F(KnownClassTest, BatchDrawsTheRatePlotOfEachClass) {
  fs::copy_file(kTestData / "known.dec", "known.dec");
  KineticFit fit;
  figure::CairoRenderer cairo;
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--window", "0,2000,0,1000", "--plot", "plots"}, o), "");
  o.renderer = &cairo;
  std::ostringstream out, err;
  const auto layout = [&fit](const common::ChannelLayout& l) { fit.SetLayout(l); };
  ASSERT_EQ(RunBatch(o, fit, kFakeClock, out, err, layout), 0) << err.str();
  const std::string svg = Slurp("plots/rates_3_1.svg");
  const auto count = [&](const std::string& style) {
    size_t n = 0;
    for (size_t at = svg.find(style); at != std::string::npos; at = svg.find(style, at + 1)) ++n;
    return n;
  };
  const struct {
    const char* colour;
    size_t rates;  // w1 and w2 points
  } groups[] = {{"rgb(12%,47%,71%)", 8 + 6}, {"rgb(89%,40%,5%)", 5 + 4}};
  for (const auto& g : groups) {
    const std::string c = g.colour;
    EXPECT_EQ(count("fill:" + c), g.rates + 1) << c;
    EXPECT_EQ(count("stroke-width:1;stroke-linecap:butt;stroke-linejoin:round;stroke:" + c), g.rates) << c;
    EXPECT_EQ(count("stroke-width:1.75;stroke-linecap:butt;stroke-linejoin:round;stroke:" + c + ";stroke-opacity:1;stroke-miterlimit"), 2u) << c;
    EXPECT_EQ(count("stroke-width:1.75;stroke-linecap:butt;stroke-linejoin:round;stroke:" + c + ";stroke-opacity:1;stroke-dasharray"), 1u) << c;
  }
  std::pair<std::string, size_t> png{Slurp("plots/rates_3_1.png"), 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadBytes, &png);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 800);
  EXPECT_EQ(cairo_image_surface_get_height(s), 600);
  std::set<uint32_t> colours;
  size_t inked = 0;
  for (int y = 0; y < 600; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < 800; ++x) {
      colours.insert(row[x] & 0xffffff);
      inked += (row[x] & 0xffffff) != 0xffffff;
    }
  }
  cairo_surface_destroy(s);
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(inked, 800u * 600 / 50);

  // Without a kFit no lines; a folder that cannot be made is a failed run, after the fits.
  std::ofstream("file") << "x";
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--window", "0,2000,0,1000", "--do", "efit", "--plot", "file"}, o), "");
  o.renderer = &cairo;
  std::ostringstream out2, err2;
  EXPECT_EQ(RunBatch(o, fit, kFakeClock, out2, err2, layout), 2);
  EXPECT_EQ(err2.str(), "multifit: --plot file: Not a directory\n");
  EXPECT_NE(out2.str().find("eFit:"), std::string::npos);
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--window", "0,2000,0,1000", "--do", "efit", "--plot", "efit"}, o), "");
  o.renderer = &cairo;
  EXPECT_EQ(RunBatch(o, fit, kFakeClock, out2, err2, layout), 0);
  const std::string eFitOnly = Slurp("efit/rates_3_1.svg");
  const std::string blueLine = "stroke-width:1.75;stroke-linecap:butt;stroke-linejoin:round;stroke:rgb(12%,47%,71%)";
  EXPECT_EQ(eFitOnly.find(blueLine), eFitOnly.rfind(blueLine));  // the legend's only
  EXPECT_EQ(eFitOnly.find("stroke-dasharray"), eFitOnly.rfind("stroke-dasharray"));
}

// --bg per-curve: the same tables (with the rates of that fit), then the backgrounds of the
// curves after the correlation matrix in the dump and after the record in was.txt.
TEST_F(KnownClassTest, BatchWithABackgroundPerCurve) {
  fs::copy_file(kTestData / "known.dec", "known.dec");
  KineticFit fit;
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--do", "efit,kfit", "--bg", "per-curve"}, o), "");
  EXPECT_TRUE(o.bgPerCurve);
  std::ostringstream out, err;
  ASSERT_EQ(RunBatch(o, fit, kFakeClock, out, err, [&fit](const common::ChannelLayout& l) { fit.SetLayout(l); }), 0)
      << err.str();
  EXPECT_TRUE(fit.bgPerCurve);
  const std::vector<std::string> dump = Lines(Slurp("known.dmp"));
  size_t sum = 0, ug = 0;
  for (size_t i = 0; i < dump.size(); ++i) {
    if (dump[i].rfind(" Summe", 0) == 0) sum = i;
    if (dump[i] == " ug je Kurve [1/s]:") ug = i;
  }
  ASSERT_GT(sum, 0u);
  ASSERT_EQ(ug, sum + 8) << "after the seven lines of the correlation matrix";
  const std::vector<std::string> was = Lines(Slurp("was.txt"));
  const std::vector<std::string> golden = Lines(Slurp(kTestData / "golden" / "was.txt"));
  ASSERT_GE(was.size(), 4u);
  const size_t curves = was.size() - 3;
  ASSERT_EQ(dump.size(), ug + 1 + curves);
  EXPECT_EQ(was[0], golden[0]);  // the record's first line: mean p and T
  for (size_t c = 0; c < curves; ++c) {
    const std::string& d = dump[ug + 1 + c];
    const std::string& w = was[3 + c];
    ASSERT_EQ(w.substr(0, 2), "ug") << w;
    EXPECT_EQ(" " + w.substr(2, 6) + " ", d.substr(0, 8)) << "the same curve in both";
    EXPECT_NE(d.find('('), std::string::npos) << d;
  }
}

// The menu's kFit honours the driver's setting (FPK_KFIT_BG): the same dump as the batch.
TEST_F(KnownClassTest, MenuKFitWithABackgroundPerCurve) {
  fs::copy_file(kTestData / "known.dec", "known.dec");
  ASSERT_EQ(RunReal(kKnownLoad + kEFit + kKFit + ": <Esc>\n\n", true), 0);
  const std::string menuDump = Slurp("known.dmp");
  EXPECT_NE(menuDump.find("\r\n ug je Kurve [1/s]:\r\n"), std::string::npos);
  fs::create_directories("batch");
  fs::copy_file("known.dec", "batch/known.dec");
  fs::current_path("batch");
  KineticFit fit;
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "known.dec", "--do", "efit,kfit", "--bg", "per-curve"}, o), "");
  std::ostringstream out, err;
  ASSERT_EQ(RunBatch(o, fit, kFakeClock, out, err, [&fit](const common::ChannelLayout& l) { fit.SetLayout(l); }), 0);
  EXPECT_EQ(Slurp("known.dmp"), menuDump);
  EXPECT_EQ(Slurp("was.txt"), Slurp("../was.txt"));
}

// The ug fit twice subtracts twice: the second correction is its own line in the dump.
TEST_F(KnownClassTest, UgFitTwice) {
  fs::copy_file(kTestData / "known.dec", "known.dec");
  const std::string ug = ": <Down> <Down> <Down> <Down> <Enter> <Enter>\n: <Space>\n";
  ASSERT_EQ(RunReal(kKnownLoad + ug + ug + ": <Esc>\n\n"), 0);
  ExpectGolden("known.dmp", "ug_twice.dmp");
}

}  // namespace
}  // namespace multifit
