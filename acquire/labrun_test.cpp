// acquire on the simulated lab in fake time: the gas mixture, the bath and the waits, and the
// batch stack (nested files, Esc into a running file, resume files), traced through the
// protocol file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acquire/commands/commands.h"
#include "acquire/app/resume.h"
#include "acquire/app/sollcalc.h"
#include "acquire/wiring.h"
#include "testsupport/textfiles.h"

namespace acquire {
namespace {

namespace fs = std::filesystem;

using fpk::Slurp;
using fpk::WriteText;
using fpk::Lines;

// Fails the rename that puts a remainder in place when failRst is set; with loseRst the
// remainder is removed right after it was put in place (as if someone deleted it).
class RstFailingFiles : public common::SysFiles {
 public:
  bool failRst = false, loseRst = false;
  int Rename(const char* from, const char* to) override {
    if (failRst && std::string_view(to).ends_with(".rst")) {
      errno = ENOSPC;
      return -1;
    }
    const int rc = SysFiles::Rename(from, to);
    if (rc == 0 && loseRst && std::string_view(to).ends_with(".rst")) std::filesystem::remove(to);
    return rc;
  }
};

constexpr const char* kStart = "n\nrun1\n3\n";  // 8255 question, file name, disk number

class LabRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"calibr.dat", "antoine.dat"}) fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / f, f);
  }
  int Run(const std::string& script, const std::string& batch, const std::string& name = "run.bat") {
    if (!batch.empty()) WriteText(name, batch);
    app.reset();
    lab.reset();
    session = std::make_unique<kit::Session>(script + ": <A-x>\n");
    lab = std::make_unique<LabUnits>(*session);
    app = std::make_unique<App>(*session, std::vector<std::string>{name}, files);
    WireLab(*app, *lab);
    int rc = -1;
    try {
      rc = app->Run();
    } catch (const kit::ScriptExhausted&) {
      rc = 3;
    }
    session->runExitHandlers();
    return rc;
  }
  std::vector<std::string> Protocol() const { return Lines(Slurp("run1.prt")); }
  // The protocol from its batch lines on (the start-up lines left out).
  std::vector<std::string> Trace() const {
    auto l = Protocol();
    return l.size() > 3 ? std::vector<std::string>(l.begin() + 3, l.end()) : std::vector<std::string>{};
  }
  int64_t Now() { return session->fakeClock()->nowMs(); }
  bool SawScreen(const std::string& needle) const {
    for (const std::string& w : session->waits)
      if (w.find(needle) != std::string::npos) return true;
    return false;
  }

  RstFailingFiles files;
  std::unique_ptr<kit::Session> session;
  std::unique_ptr<LabUnits> lab;
  std::unique_ptr<App> app;
};

bool Has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// ---- gas mixture ------------------------------------------------------------------------------

TEST_F(LabRun, EinstKonzSetsTheConcentrationsOfTheBatchFile) {
  Run(kStart,
      "OHq H2O Reakt Toluol 1 Scav NO2 0.01 SollpZelle 100 SollcOHq 3000 SollcReakt 1500 SollcScav 1000\r\n"
      "EinstKonz ProtIstWerte Ende\r\n");
  const auto t = Trace();
  EXPECT_TRUE(Has(t, "   EinstKonz  [ab 2.1. 9:07]")) << Slurp("run1.prt");
  EXPECT_NEAR(app->rec.cOHq / 3000e12, 1, 0.02);
  EXPECT_NEAR(app->rec.cReakt / 1500e12, 1, 0.02);
  EXPECT_NEAR(app->rec.cScav / 1000e12, 1, 0.02);
  // The screen copy of the actual values, with the wanted concentrations beside the actual ones.
  const std::string prt = Slurp("run1.prt");
  EXPECT_NE(prt.find("Flow2     :"), std::string::npos);
  EXPECT_NE(prt.find("H2O:"), std::string::npos);
  EXPECT_NE(prt.find("3000.00"), std::string::npos) << prt;
}

TEST_F(LabRun, EinstKonzWithoutTotalFlowAndFromTheMenu) {
  Run(kStart, "SollSumflow 0 EinstKonz SollSumflow 1300\r\n");
  EXPECT_TRUE(Has(Trace(), "  [Fehler: Konzen nicht einstellbar, da sumflow=0]")) << Slurp("run1.prt");
  // In the dialog the selection then moves to "IstWerte": Enter shows the actual values.
  Run(std::string(kStart) + ": <A-e> k\n: <Enter>\n: x\n", "[leer]\r\n");
  EXPECT_TRUE(SawScreen("             Spannung    Istwert")) << session->screen.text();
  EXPECT_TRUE(SawScreen("WartDauer= 300 s"));
}

TEST_F(LabRun, SollTrohrInTheDialogShowsTheVapourTable) {
  Run(std::string(kStart) + ": <A-s> o <Up> <Up> <Enter>\n300\n: x\n: <Esc> <Esc>\n", "Reakt Toluol 1 OHq H2O\r\n");
  EXPECT_TRUE(SawScreen("Dampfdrücke in mbar und 1e15/cm3")) << session->screen.text();
  EXPECT_TRUE(SawScreen("T/K        Toluol           H2O"));
  EXPECT_FLOAT_EQ(app->soll.sollTrohr, 300);
}

TEST_F(LabRun, SollCalcIncrementNeedsSettingsFirst) {
  Run(kStart, "SollCalc i SollCalc s 30 300 10\r\n");
  const auto t = Trace();
  EXPECT_TRUE(Has(t, "   SollCalc i [Fehler: SollCalc i ohne SollCalc s]")) << Slurp("run1.prt");
  EXPECT_FALSE(app->frame().calc.pending);
}

TEST_F(LabRun, SollCalcHandsItsValueToTheNextConcentration) {
  Run(kStart,
      "OHq H2O Reakt Toluol 1 SollpZelle 100 SollcOHq 3000 SollcReakt 1500 EinstKonz\r\n"
      "SollCalc s 30 300 10 SollCalc i SollcReakt EinstKonz\r\n");
  const CalcState& c = app->calcState;
  ASSERT_TRUE(c.set) << Slurp("run1.prt");
  // At the start of the dosing period x = 1/rate: the value is the rate, at most the limit.
  const double expect = std::min(c.rate, c.limit);
  EXPECT_NEAR(app->soll.sollcReakt / 1e12, expect, expect * 1e-5);
  const auto t = Trace();
  EXPECT_TRUE(Has(t, "   SollCalc s 30 300 10")) << Slurp("run1.prt");
  EXPECT_TRUE(Has(t, "   SollCalc i"));
  EXPECT_TRUE(Has(t, "   SollcReakt " + FormatExp12(expect)));
  EXPECT_FALSE(c.increment);  // the EinstKonz after it took the quick ramp and cleared it
}

TEST(SollCalcClock, MinutesCountOnAcrossMidnight) {
  const double before = RunningMinutes({2026, 12, 31, 23, 59, 0, 0});
  const double after = RunningMinutes({2027, 1, 1, 0, 1, 30, 0});
  EXPECT_DOUBLE_EQ(after - before, 2.5);
}

TEST(ResumeFile, NamesInTheCurrentFolder) {
  EXPECT_EQ(RstName("run.bat"), "run.rst");
  EXPECT_EQ(RstName("run"), "run.rst");
  EXPECT_EQ(RstName("a.b.c"), "a.b.rst");
  EXPECT_EQ(RstName("neu.d/run"), "run.rst");
  EXPECT_EQ(RstName("/ro/series.d/x.bat"), "x.rst");
}

// ---- bath and waits ---------------------------------------------------------------------------

TEST_F(LabRun, TemperatureProgrammeRunsToItsEnd) {
  Run(kStart, "EinstTbad 250 -255 300 295 0 BatMsg fertig\r\n");
  const auto t = Trace();
  ASSERT_GE(t.size(), 6u) << Slurp("run1.prt");
  EXPECT_EQ(t[0].substr(0, 42), "   EinstTbad  [2.1. 9:07  Tbad, Tzelle, So") << t[0];
  EXPECT_EQ(t[1], " Tbad gesetzt auf 248.0 für Tzelle=250 [warten auf Tzelle<255]");
  EXPECT_TRUE(Has(t, " Tbad gesetzt auf 301.5 für Tzelle=300 [warten auf Tzelle>295]"));
  int progress = 0;
  for (const std::string& l : t) progress += l.size() > 4 && l.substr(0, 3) == "  [" && l.find("Tbad") == std::string::npos;
  EXPECT_GE(progress, 3);  // every 180 s while the cell cools and warms
  EXPECT_EQ(t[t.size() - 2], " 0");  // where the programme ended
  EXPECT_EQ(t.back(), "   BatMsg  [fertig]");
  EXPECT_GT(app->rec.TZelle, 295);
  EXPECT_GT(Now(), 600000);
}

TEST_F(LabRun, AKeyEndsTheProgrammeAndItsRestIsRead) {
  Run(std::string(kStart) + ": <Poll 40> x\n", "EinstTbad 250 -255 300 295 0 BatMsg weiter\r\n");
  const auto t = Trace();
  EXPECT_TRUE(Has(t, "  [ESCaped]")) << Slurp("run1.prt");
  EXPECT_EQ(t.back(), "   BatMsg  [weiter]");  // the key was not Esc: it is dropped at the next fetch
  EXPECT_FALSE(Has(t, " Tbad gesetzt auf 301.5 für Tzelle=300 [warten auf Tzelle>295]"));
}

TEST_F(LabRun, EinstTbadInTheDialogOnlySetsTheBath) {
  Run(std::string(kStart) + ": <A-e> t\n300\n: <A-e> t\n0\n", "[leer]\r\n");
  const auto t = Trace();
  ASSERT_GE(t.size(), 4u) << Slurp("run1.prt");
  EXPECT_EQ(t[t.size() - 4].substr(0, 34), "EinstTbad  [2.1. 9:07  Tbad, Tzell");
  EXPECT_EQ(t[t.size() - 3], " Tbad gesetzt auf 301.5 für Tzelle=300");  // 1.07·300 − 0.07·293 + 1
  EXPECT_EQ(t[t.size() - 2].substr(0, 12), "EinstTbad  [");
  EXPECT_EQ(t.back(), " 0");  // a 0 typed ends the command, and the protocol shows it
  EXPECT_NEAR(lab->rig.lab().SetPoint(Sig::TbadSoll), 301.49, 0.05);
  EXPECT_FLOAT_EQ(BathSetPoint(300, 293), 301.49f);
}

TEST_F(LabRun, EEndsTheWaitAndForgetsItsStart) {
  Run(std::string(kStart) + ": <Poll 20> e\n", "WartAnfang WartDauer 100 WartWarte WartWarte\r\n");
  const auto t = Trace();
  ASSERT_GE(t.size(), 3u) << Slurp("run1.prt");
  EXPECT_EQ(t[1].substr(0, 27), "  [Warten abgebrochen nach ") << t[1];
  EXPECT_EQ(t[2], "   WartWarte  [Fehler: WartAnfang nicht gesetzt]");
}

TEST_F(LabRun, WartDauerOfTwoHours) {
  Run(kStart, "WartAnfang WartDauer 7200 WartWarte BatMsg fertig WartDauer 40000\r\n");
  const int64_t waited = Now() - app->waits.waitStartMs;
  EXPECT_GE(waited, 7199500);  // whole seconds, rounded
  EXPECT_LT(waited, 7200500);
  const auto t = Trace();
  EXPECT_EQ(t.back(), "   WartDauer 40000 [Fehler: parameter out of range]");
  EXPECT_EQ(app->waits.waitSeconds, 7200);
}

TEST_F(LabRun, ADayOfWaitsIsOnlyAFewPolls) {
  Run(kStart, "WartDauer 28800 WartAnfang WartWarte WartAnfang WartWarte WartAnfang WartWarte BatMsg fertig\r\n");
  EXPECT_GE(Now(), 3 * 28800000 - 1500);
  EXPECT_LT(session->fakeClock()->polls(), 2000);  // not one per 100 ms of waiting
  EXPECT_EQ(Trace().back(), "   BatMsg  [fertig]");
}

TEST_F(LabRun, WartWarteWithoutStartAndInTheDialog) {
  Run(std::string(kStart) + ": <A-e> w\n: <A-e> '\n: <A-e> w\n", "WartWarte\r\n");
  const std::vector<std::string> expect = {"   WartWarte  [Fehler: WartAnfang nicht gesetzt]",
                                           "WartWarte  [Fehler: WartAnfang nicht gesetzt]"};
  // Within 3 s of WartAnfang the dialog's WartWarte has no remark: no line at all.
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
}

TEST_F(LabRun, EscDuringWartWarteInsertsADialogAndTheWaitGoesOnFromTheSameStart) {
  Run(std::string(kStart) + ": <Poll 100> <Esc>\n: <A-b> r\n",
      "WartAnfang WartDauer 100 WartWarte BatMsg fertig\r\n");
  const auto t = Trace();
  bool interrupted = false;
  for (const std::string& l : t) interrupted |= l.find("[Warten unterbrochen nach ") != std::string::npos;
  EXPECT_TRUE(interrupted) << Slurp("run1.prt");
  EXPECT_EQ(Slurp("run.rst").substr(0, 11), "WartWarte\r\n");
  EXPECT_EQ(t.back(), "   BatMsg  [fertig]");
  // The resumed wait ends 100 s after WartAnfang, not 100 s after the dialog.
  const int64_t waited = Now() - app->waits.waitStartMs;
  EXPECT_GE(waited, 99500);
  EXPECT_LT(waited, 100500);
}

TEST_F(LabRun, TheExampleSeriesRunsUnattended) {
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "series.bat", "series.bat");
  EXPECT_EQ(Run(kStart, "", "series.bat"), 0);
  const std::string prt = Slurp("run1.prt");
  EXPECT_EQ(prt.find("Fehler"), std::string::npos) << prt;
  EXPECT_NE(prt.find("[warten auf Tzelle<281]"), std::string::npos);
  EXPECT_NE(prt.find("[Messreihe fertig]"), std::string::npos);
  EXPECT_GT(app->rec.TZelle, 296.9);  // crossed 297 K a moment ago; read-back noise 0.02 K
  EXPECT_GT(app->rec.cReakt, 2500e12);  // set at 280 K, lower by the warmer cell
}

// ---- batch stack ------------------------------------------------------------------------------

TEST_F(LabRun, EscInsertsADialogAndReturnResumesWithTheNextCommand) {
  // The Esc is seen before the second command is fetched; in the dialog the stack is shown,
  // then Return.
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n: <A-b> s\n: x\n: <A-b> r\n", "BatMsg a BatMsg b\r\nBatMsg c\r\n");
  // The inserted push and the Return have nothing to say; the .rst shows the insertion.
  const std::vector<std::string> expect = {"   BatMsg  [a]", "   BatMsg  [b]", "   BatMsg  [c]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
  EXPECT_EQ(Slurp("run.rst"), "[ESC]\r\n BatMsg b\r\nBatMsg c\r\n");
  EXPECT_TRUE(SawScreen("*** aktueller Stack ***"));
  EXPECT_TRUE(SawScreen("  1. Dialog ***"));
  EXPECT_TRUE(SawScreen("  2. run.rst"));
  EXPECT_TRUE(SawScreen("  3. Dialog ***  <--- aktueller Job"));
  EXPECT_EQ(app->frame().st.batchLevel, 1);
}

TEST_F(LabRun, KillRemovesTheSuspendedJob) {
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n: <A-b> k\n", "BatMsg a BatMsg b\r\n");
  const auto t = Trace();
  EXPECT_EQ(t.back(), "      BatKill  [run.rst gelöscht]") << Slurp("run1.prt");
  EXPECT_FALSE(fs::exists("run.rst"));
  EXPECT_FALSE(Has(t, "   BatMsg  [b]"));
  EXPECT_EQ(app->frame().st.batchLevel, 1);
}

TEST_F(LabRun, NestedFilesKeepTheirOwnRemainders) {
  // run.bat and run.sub would both leave run.rst: the inner one goes beside it.
  WriteText("run.sub", "BatMsg s1 BatGosub inner.bat BatMsg s2\r\n");
  WriteText("inner.bat", "BatMsg i\r\n");
  Run(kStart, "BatMsg a1 BatGosub run.sub BatMsg a2\r\n");
  const std::vector<std::string> expect = {
      "   BatMsg  [a1]",  "   BatGosub run.sub", "      BatMsg  [s1]",
      "[Rest von run.sub in run_3.rst]", "      BatGosub inner.bat", "         BatMsg  [i]",
      "      BatMsg  [s2]", "   BatMsg  [a2]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
  EXPECT_EQ(Slurp("run.rst"), "\r\n BatMsg a2\r\n");
  EXPECT_FALSE(fs::exists("run_3.rst"));  // a name beside another's goes with its level
}

TEST_F(LabRun, AFileThatCallsItselfUntilTheStackIsFull) {
  Run(kStart, "BatMsg x BatGosub run.bat BatMsg y\r\n");
  const auto t = Trace();
  int x = 0, y = 0, overflow = 0;
  for (const std::string& l : t) {
    x += l.ends_with("BatMsg  [x]");
    y += l.ends_with("BatMsg  [y]");
    overflow += l.find("[Fehler: Stacküberlauf, alter Job wird fortgeführt]") != std::string::npos;
  }
  EXPECT_EQ(x, 9);  // levels 2..10
  EXPECT_EQ(overflow, 1);
  EXPECT_EQ(y, 9);  // each level resumes its own remainder
  EXPECT_EQ(app->frame().st.batchLevel, 1);
  // Once the levels are popped, no run_N.rst is left; run.rst stays, as every .rst does.
  std::vector<std::string> rst;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().extension() == ".rst") rst.push_back(e.path().filename().string());
  EXPECT_EQ(rst, std::vector<std::string>{"run.rst"});
}

// The rest of a file goes to the current folder, whichever folder the file is in, and a link
// planted at "tmp." or at the .rst is replaced, never written through.
TEST_F(LabRun, RestFilesGoToTheCurrentFolderAndReplaceAPlantedLink) {
  fs::create_directory("series");
  WriteText("series/run.bat", "BatMsg a BatMsg b\r\n");
  for (const char* v : {"victim1.txt", "victim2.txt"}) {
    WriteText(v, "precious");
    fs::permissions(v, fs::perms::owner_read | fs::perms::owner_write);
  }
  fs::create_symlink("victim1.txt", "run.rst");
  fs::create_symlink("victim2.txt", "tmp.");
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n: <A-b> r\n", "", "series/run.bat");
  const std::vector<std::string> expect = {"   BatMsg  [a]", "   BatMsg  [b]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
  EXPECT_FALSE(fs::exists("series/run.rst"));
  for (const char* f : {"run.rst", "tmp."}) {
    EXPECT_FALSE(fs::is_symlink(f)) << f;
    EXPECT_EQ(Slurp(f), "[ESC]\r\n BatMsg b\r\n") << f;
  }
  for (const char* v : {"victim1.txt", "victim2.txt"}) {
    EXPECT_EQ(Slurp(v), "precious") << v;
    EXPECT_EQ(fs::status(v).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << v;
  }
}

// A rest file is held under a lock while its level exists: another run in the folder (here the
// test, holding run.rst) keeps it, and this run's rest goes beside it and away with its level.
TEST_F(LabRun, AnotherRunsRestFileIsNeverTaken) {
  WriteText("run.rst", "fremd\r\n");
  const int other = ::open("run.rst", O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n: <A-b> r\n", "BatMsg a BatMsg b\r\n");
  ::close(other);
  const std::vector<std::string> expect = {"   BatMsg  [a]", "[Rest von run.bat in run_2.rst]", "   BatMsg  [b]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
  EXPECT_EQ(Slurp("run.rst"), "fremd\r\n");
  EXPECT_FALSE(fs::exists("run_2.rst"));

  // This run's own rest file, while its level is suspended, is in use for any other.
  fs::remove("run1.prt");
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n", "BatMsg a BatMsg b\r\n");
  EXPECT_EQ(Slurp("run.rst"), "[ESC]\r\n BatMsg b\r\n");
  const int again = ::open("run.rst", O_RDONLY);
  ASSERT_GE(again, 0);
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
  app.reset();  // the run is over: its lock goes, the file stays
  EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

TEST_F(LabRun, GosubFromADialogWarnsFromLevel7On) {
  // Each a.bat inserts a dialog (its BatGosub names a missing file), from which the next
  // Gosub starts a.bat again: dialogs at levels 3, 5, 7, then 9.
  WriteText("a.bat", "BatGosub nix.bat\r\n");
  const std::string gosub = ": <A-b> g\na.bat\n";
  Run(std::string(kStart) + gosub + gosub + gosub, "BatGosub nix.bat\r\n", "a.bat");
  const auto t = Lines(Slurp("run1.prt"));
  int warnings = 0;
  for (const std::string& l : t) warnings += l.find("Warnung: nur noch 3 Batch-Ebenen frei!") != std::string::npos;
  EXPECT_EQ(warnings, 1) << Slurp("run1.prt");
  EXPECT_EQ(app->frame().st.batchLevel, 9);
  for (const char* rst : {"a.rst", "a_4.rst", "a_6.rst", "a_8.rst"}) EXPECT_TRUE(fs::exists(rst)) << rst;
}

TEST_F(LabRun, BatchFileNamesAreLookedUpWhole) {
  // Names beyond 20 characters, as a path from the top folder gives them, up to the 40 of a name.
  fs::create_directory("examples");
  WriteText("examples/a_nested_file_of_it.bat", "BatMsg innen\r\n");
  WriteText("examples/chained_to_by_the_first.bat", "BatMsg gekettet\r\n");
  const std::string tooLong = "examples/" + std::string(32, 'x') + ".bat";  // 45 characters
  WriteText(tooLong, "BatMsg nie\r\n");
  Run(std::string(kStart) + ": <A-b> g\n" + tooLong + "\n",
      "BatGosub examples/a_nested_file_of_it.bat BatMsg mitte BatChain examples/chained_to_by_the_first.bat\r\n",
      "examples/settings.bat");
  const std::vector<std::string> expect = {
      "BatGosub examples/settings.bat",
      "   BatGosub examples/a_nested_file_of_it.bat",
      "      BatMsg  [innen]",
      "   BatMsg  [mitte]",
      "   BatMsg  [gekettet]",
      "BatGosub " + tooLong,
      " [Fehler: Name länger als 40 Zeichen]",
  };
  const auto p = Protocol();
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(p.begin() + 2, p.end()), expect) << Slurp("run1.prt");
  EXPECT_EQ(app->frame().st.batchLevel, 1);  // the refused name changed nothing
}

TEST_F(LabRun, EndeInANestedFileEndsAtOnce) {
  WriteText("sub.bat", "BatMsg s Ende BatMsg nie\r\n");
  EXPECT_EQ(Run(kStart, "BatGosub sub.bat BatMsg nie\r\n"), 0);
  EXPECT_EQ(Trace().back(), "      BatMsg  [s]");
}

TEST_F(LabRun, ChainReplacesTheFileAndAMissingOneInsertsADialog) {
  WriteText("next.bat", "BatMsg n BatChain fehlt.bat BatMsg danach\r\n");
  Run(std::string(kStart) + ": <A-b> r\n", "BatMsg a BatChain next.bat BatMsg nie\r\n");
  const std::vector<std::string> expect = {"   BatMsg  [a]", "   BatMsg  [n]",
                                           "   BatChain fehlt.bat [Fehler: fehlt.bat nicht gefunden]",
                                           "   BatMsg  [danach]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
  EXPECT_EQ(Slurp("next.rst"), "\r\n BatMsg danach\r\n");
  // A chain to no file at the end of a file: a dialog in its place, which does not lie on the
  // base dialog, so the menu of level 1 takes over.
  Run(std::string(kStart) + ": <A-b> s\n: x\n", "BatMsg a BatChain");
  EXPECT_TRUE(SawScreen("  1. Dialog ***  <--- aktueller Job")) << session->screen.text();
  EXPECT_FALSE(SawScreen("  2. "));
}

TEST_F(LabRun, ABatchFileThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo("fifo.bat", 0600), 0);
  Run(std::string(kStart) + ": <A-b> r\n", "BatMsg a BatChain fifo.bat BatMsg b\r\n");
  const std::vector<std::string> expect = {"   BatMsg  [a]", "   BatChain fifo.bat [Fehler: fifo.bat: not a regular file]",
                                           "   BatMsg  [b]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
}

TEST_F(LabRun, ARemainderThatCannotBeWrittenPushesNothing) {
  files.failRst = true;
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n", "BatMsg a BatMsg b\r\n");
  const auto t = Trace();
  ASSERT_EQ(t.size(), 4u) << Slurp("run1.prt");
  EXPECT_EQ(t[2].substr(0, 48), " [Fehler: Rest von run.bat nicht gesichert, kein");
  EXPECT_NE(t[2].find("run.rst"), std::string::npos);
  EXPECT_EQ(t[3], "   BatMsg  [b]");  // the file went on
  EXPECT_FALSE(fs::exists("run.rst"));
}

TEST_F(LabRun, ASuspendedFileThatIsGoneIsReported) {
  files.loseRst = true;
  // Kill: the level goes all the same.
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n: <A-b> k\n", "BatMsg a BatMsg b\r\n");
  EXPECT_EQ(Trace().back(), "      BatKill  [Fehler: run.rst gab's schon nicht mehr]") << Slurp("run1.prt");
  EXPECT_EQ(app->frame().st.batchLevel, 1);
  // Return: the next lower level is tried, here the base dialog.
  fs::remove("run1.prt");
  Run(std::string(kStart) + ": <Poll 2> <Esc>\n: <A-b> r\n: <A-b> s\n: x\n", "BatMsg a BatMsg b\r\n");
  const std::vector<std::string> expect = {"   BatMsg  [a]", "  [Fehler: run.rst nicht gefunden]"};
  EXPECT_EQ(Trace(), expect) << Slurp("run1.prt");
  EXPECT_TRUE(SawScreen("  1. Dialog ***  <--- aktueller Job"));
}

}  // namespace
}  // namespace acquire
