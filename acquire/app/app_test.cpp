// Scripted runs of acquire on a fake lab: key scripts and batch files in, protocol, screen and
// files out.
#include "acquire/app/app.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "acquire/commands/commands.h"
#include "testsupport/dectest_util.h"
#include "testsupport/textfiles.h"

namespace acquire {
namespace {

namespace fs = std::filesystem;

using fpk::Slurp;
using fpk::WriteText;
using fpk::Lines;

// Fails every write to a decay file while failDec is set.
class FlakyDecFiles : public common::SysFiles {
 public:
  int failWrites = 0;     // writes to a decay file that fail from now on
  bool failProtocol = false;  // every write to a protocol file fails
  int Open(const char* path, int flags, int mode) override {
    const int fd = SysFiles::Open(path, flags, mode);
    if (fd >= 0 && std::string_view(path).ends_with(".dec")) decFds_.insert(fd);
    if (fd >= 0 && std::string_view(path).ends_with(".prt")) prtFds_.insert(fd);
    return fd;
  }
  long Write(int fd, const void* data, std::size_t n) override {
    if (failWrites > 0 && decFds_.count(fd) != 0) {
      --failWrites;
      errno = ENOSPC;
      return -1;
    }
    if (failProtocol && prtFds_.count(fd) != 0) {
      errno = EIO;
      return -1;
    }
    return SysFiles::Write(fd, data, n);
  }
  int Close(int fd) override {
    decFds_.erase(fd);
    prtFds_.erase(fd);
    return SysFiles::Close(fd);
  }

 private:
  std::set<int> decFds_, prtFds_;
};

class AcquireRun : public ::testing::Test {
 protected:
  // Runs acquire with the batch file (written first when text is given) and the key script.
  int Run(const std::string& script, const std::string& batchText, std::vector<std::string> args = {"run.bat"}) {
    if (!batchText.empty()) WriteText("run.bat", batchText);
    app.reset();
    // A key left over keeps a running batch file from seeing the Esc of a used-up script.
    session = std::make_unique<kit::Session>(script + ": <A-x>\n");
    app = std::make_unique<App>(*session, args, files);
    app->lab.saturatorPressure = [this] {
      const float p = pressures.empty() ? 1010.0f : pressures.front();
      if (pressures.size() > 1) pressures.erase(pressures.begin());
      return p;
    };
    app->lab.start = [this] { return labStarts; };
    app->lab.printCalibration = [this] { session->screen.write("        name   ad   da   io\r\n      traum    0    -    -"); };
    if (configure) configure(*app);
    int rc = -1;
    try {
      rc = app->Run();
    } catch (const kit::ScriptExhausted&) {
      rc = 3;
    }
    session->runExitHandlers();
    return rc;
  }
  std::string Screen() const { return session->screen.text(); }
  bool SawScreen(const std::string& needle) const {
    for (const std::string& w : session->waits)
      if (w.find(needle) != std::string::npos) return true;
    return session->screen.text().find(needle) != std::string::npos;
  }

  // A measurement that gives a savable decay of five sweeps.
  static void MeasuresFiveSweeps(App& a) {
    a.units.measurementRun = [&a] {
      a.rec.sweeps = 5;
      a.measState = MeasState::Complete;
      return std::string();
    };
  }

  FlakyDecFiles files;
  std::unique_ptr<kit::Session> session;
  std::unique_ptr<App> app;
  std::vector<float> pressures;
  bool labStarts = true;
  std::function<void(App&)> configure;
};

// A decay file of 4096 channels holding the decays disk/mr given.
void WriteSeries(const std::string& name, std::initializer_list<std::pair<int16_t, int16_t>> ids) {
  common::DecWriter d;
  ASSERT_TRUE(d.Open(name, 4096));
  for (const auto& [disk, mr] : ids) {
    common::DecayRecord r = common::testing::MakeDecay(d.layout(), disk, mr);
    r.startTime = 9.5f;
    ASSERT_TRUE(d.Write(r, true));
  }
}

constexpr const char* kOpenRun1 = "run1\n3\n";  // start-up SaveOpen: file name, disk number

TEST_F(AcquireRun, MissingParameterAndFatalStart) {
  EXPECT_EQ(Run("", "", {}), 2);
  EXPECT_NE(Screen().find("Als Kommandozeilen-Parameter muß ein Batch-File angeben werden"), std::string::npos);
  EXPECT_NE(Screen().find("(das dann sofort abgearbeitet wird). Programm wird abgebrochen!"), std::string::npos);
  labStarts = false;
  EXPECT_EQ(Run(kOpenRun1, "Ende\r\n"), 1);
  EXPECT_FALSE(fs::exists("run1.prt"));
}

TEST_F(AcquireRun, StartUpProtocolBatchFileAndWindow) {
  const int rc = Run(kOpenRun1, "SollSweeps 30 [Kommentar\r\n  über zwei Zeilen] SollpZelle 100,SolltEnd 4.096\r\n"
                                "Foo ] ZeigeZeit WartAnfang Ende\r\n");
  EXPECT_EQ(rc, 0);
  const std::vector<std::string> expect = {
      "SaveOpen run1.dec 3 [bereit für    3/1]",
      "  [keine Compilerschalter ]",
      "BatGosub run.bat",
      "   SollSweeps 30",
      "   SollpZelle 100",
      "   SolltEnd 4.096 [4096*1.000 ms]",
      "  [Fehler: 'Foo'?? (NoCmd)]",
      "[Warnung: schließende Klammer ohne öffnende in Zeile 3 von run.bat]",
      "   ZeigeZeit  [2.1. 9:07]",
  };  // WartAnfang has nothing to say
  EXPECT_EQ(Lines(Slurp("run1.prt")), expect);
  // The window shows the same lines, the newest at its bottom row.
  EXPECT_EQ(std::vector<std::string>(app->frame().windowLines().begin(), app->frame().windowLines().end()), expect);
  EXPECT_EQ(session->screen.rowText(24).substr(3, expect.back().size()), expect.back());  // after the frame's "│"
  EXPECT_EQ(session->screen.textAt(10, 35, 11), " Protokoll ");
  EXPECT_EQ(app->soll.sollSweeps, 30);
  EXPECT_FLOAT_EQ(app->soll.sollpZelle, 100);
  EXPECT_FLOAT_EQ(app->rec.dwellTime, 0.001f);
  EXPECT_TRUE(fs::exists("run1.dec"));
}

TEST_F(AcquireRun, EndOfBatchFileReturnsToTheMenuAndMissingFileGivesQuestionMarks) {
  Run(std::string(kOpenRun1) + ": <A-x>\n", "SollSweeps 7\r\n");
  EXPECT_EQ(app->soll.sollSweeps, 7);
  EXPECT_EQ(app->frame().st.batchLevel, 1);
  fs::remove("run.bat");
  EXPECT_EQ(Run(std::string(kOpenRun1) + ": <A-x>\n", "", {"nix.bat"}), 0);
  EXPECT_EQ(Lines(Slurp("run1.prt")).back(), "BatGosub nix.bat [???]");
}

struct RefusalCase {
  std::string line;      // batch text after a valid setting of the same field
  std::string protocol;  // its protocol line
};

TEST_F(AcquireRun, RefusedAndOutOfRangeBatchValues) {
  const std::vector<RefusalCase> cases = {
      {"SollblFrequ 0", "   SollblFrequ 0 [Fehler: parameter out of range]"},
      {"SolltEnd 0", "   SolltEnd 0 [Fehler: parameter out of range]"},
      {"SolltEnd -2", "   SolltEnd -2 [Fehler: parameter out of range]"},
      {"SollSweeps 0", "   SollSweeps 0 [Fehler: parameter out of range]"},
      {"SollSweeps 40000", "   SollSweeps 40000 [Fehler: parameter out of range]"},
      {"SollSumflow 70000", "   SollSumflow 70000 [Fehler: parameter out of range]"},
      {"SollcReakt Messung", "   SollcReakt Messung [Fehler: 'Messung' ist keine Zahl]"},
      {"SollSweeps abc", "   SollSweeps abc [Fehler: 'abc' ist keine Zahl]"},
      {"SollcReakt 1e30", "   SollcReakt 1e30 [Fehler: parameter out of range]"},
      {"SollpZelle", "   SollpZelle  [Fehler: Zahl fehlt]"},
  };
  std::string batch = "SollblFrequ 0.5 SolltEnd 2.048 SollSweeps 12 SollSumflow 900 SollcReakt 2.5 SollpZelle 50\r\n";
  for (const RefusalCase& c : cases) batch += c.line + "\r\n";
  Run(kOpenRun1, batch);
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_GE(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(lines[lines.size() - cases.size() + i], cases[i].protocol) << cases[i].line;
  // Every refused value left the old one.
  EXPECT_FLOAT_EQ(app->soll.sollBlFrequ, 0.5f);
  EXPECT_FLOAT_EQ(app->rec.dwellTime, 2.048f / 4096);
  EXPECT_EQ(app->soll.sollSweeps, 12);
  EXPECT_FLOAT_EQ(app->soll.sollSumFlow, 900);
  EXPECT_FLOAT_EQ(app->soll.sollcReakt, 2.5e12f);
  EXPECT_FLOAT_EQ(app->soll.sollpZelle, 50);
}

TEST_F(AcquireRun, AProtocolThatCannotBeWrittenIsReportedOnceAndEndsWithExitCode1) {
  files.failProtocol = true;
  EXPECT_EQ(Run(kOpenRun1, "SollSweeps 30 SollpZelle 100 Ende\r\n"), 1);
  int warnings = 0;
  for (const std::string& w : app->frame().windowLines())
    warnings += w.starts_with("[Fehler: Protokoll nicht geschrieben: run1.prt: write: ") ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(app->frame().windowLines().back(), "   SollpZelle 100");
  EXPECT_EQ(Slurp("run1.prt"), "");
}

TEST_F(AcquireRun, APendingComputedValueAnswersTheNextNumberQuestion) {
  // The measurement stands in for the computing command here: it leaves a value pending.
  configure = [](App& a) {
    a.units.measurementRun = [&a] {
      a.frame().calc = {2.5, true};
      a.measState = MeasState::Nothing;
      return std::string();
    };
  };
  Run(std::string(kOpenRun1) + ": <A-s> o\n: <Esc> <Esc>\n", "Messung SollcReakt SollSweeps 5 Messung\r\n");
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_EQ(lines.size(), 7u) << Slurp("run1.prt");
  EXPECT_EQ(lines[4], "   SollcReakt  2.50000E+00");  // no token of its own
  EXPECT_EQ(lines[5], "   SollSweeps 5");
  EXPECT_FLOAT_EQ(app->soll.sollcReakt, 2.5e12f);
  EXPECT_EQ(app->soll.sollSweeps, 5);
  // Still pending after the second run: the menu shows it.
  EXPECT_TRUE(SawScreen("│Calculate Par 2.50000E+00 │"));
}

TEST_F(AcquireRun, OutOfBoundsBatchValuesAreUsedWithTheRemark) {
  Run(kOpenRun1, "SollblFrequ 5 SollTzelle 500 Reakt Toluol 1.5 SollBlEnergie 2\r\n");
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  EXPECT_EQ(lines[3], "   SollblFrequ 5 [Fehler: parameter out of range]");
  EXPECT_EQ(lines[4], "   SollTzelle 500 [Fehler: parameter out of range]");
  EXPECT_EQ(lines[5], "   Reakt Toluol 1.5 [Fehler: parameter out of range]");
  EXPECT_EQ(lines[6], "   SollBlEnergie 2");
  EXPECT_FLOAT_EQ(app->soll.sollBlFrequ, 5);
  EXPECT_FLOAT_EQ(app->soll.xReakt, 1.5f);
  EXPECT_EQ(app->rec.nameReakt, "Toluol");
  // The flash energy in a batch file waits for the operator.
  EXPECT_TRUE(SawScreen("Blitzenergie eingestellt?  (2)"));
  EXPECT_TRUE(SawScreen(">>>Press any key to continue!<<<"));
}

TEST_F(AcquireRun, MenusShowTheSettings) {
  // After the batch file: Sollwerte > MCS-Werte, then Konzen, then Namen, then Sonstiges.
  const std::string script = std::string(kOpenRun1) +
                             ": <A-s> m\n: <Esc> k\n: <Esc> n\n: <Esc> o\n: <A-z>\n: <A-e>\n: <A-f>\n: <A-x>\n";
  Run(script, "SollSweeps 30 SolltEnd 4.096 SollblFrequ 0.5 Reakt Toluol 0.01 SollcReakt 2.5 SollcScav 12\r\n"
              "OHq H2O2 Scav NO2 0.1 SollTrohr 300\r\n");
  auto saw = [&](const std::string& s) { EXPECT_TRUE(SawScreen(s)) << s; };
  saw("│Anz. Sweeps     :    30  │");
  saw("│Sweepdauer   s  :   4.10 │");
  saw("│Blitzfrequ  1/s :   0.50 │");
  saw("│ H2O2       0.000 │");  // 2000 molecules/cm3 at start
  saw("│ Toluol     2.500 │");
  saw("│ NO2           12 │");
  saw("│              0   │");
  saw("│Reaktand :  Toluol    │");
  saw("│Trohr/K  (pD's) :     300 │");
  saw("│SumFlow   sccm  :    1300 │");
  saw("│Calculate Param.:         │");
  saw("╒════════════════ Zeige Einst ════════════════╕");
  saw("Überlauf");
  saw("run1.*");
  saw("save    3/1");
  // Alt-Z and the others only open their bars: nothing is executed or logged.
  EXPECT_EQ(Lines(Slurp("run1.prt")).size(), 12u);
}

TEST_F(AcquireRun, SettingsFromTheMenuAskAgainUntilTheAnswerFits) {
  // Sollwerte > MCS-Werte > Anz. Sweeps: 0 is refused, 70000 too, then 25; Sweepdauer 4.096.
  const std::string script = std::string(kOpenRun1) +
                             ": <A-s> m <Enter>\n0\n: <Esc>\n<C-y>70000\n: <Esc>\n<C-y>25\n"
                             ": <Down> <Enter>\n4.096\n"
                             ": <Esc> <Left> <Left> <Enter> <Enter>\nHelium\n: <A-x>\n";
  Run(script, "[nur eine Bemerkung]\r\n");
  EXPECT_EQ(app->soll.sollSweeps, 25);
  EXPECT_TRUE(SawScreen("größer als 1! <press ESC>"));
  EXPECT_TRUE(SawScreen("kleiner als 32767! <press ESC>"));
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_EQ(lines.size(), 6u) << Slurp("run1.prt");
  EXPECT_EQ(lines[3], "SollSweeps 25");
  EXPECT_EQ(lines[4], "SolltEnd 4.096 [4096*1.000 ms]");
  EXPECT_EQ(lines[5], "Inert Helium");
}

TEST_F(AcquireRun, SaveOpenNewExistingSameAndEmptyName) {
  // An existing file whose last decay is 2/15 offers disk 2 and goes on with 2/16.
  WriteSeries("old.dec", {{2, 14}, {2, 15}});
  // Start with "old" (disk default 2), then the same file again (disk 3), then an empty name.
  const std::string script = "old\n\n: <A-f> <Enter>\n\n\n: <A-f> <Enter>\n<C-y>\n\n: <A-x>\n";
  Run(script, "[nur eine Bemerkung]\r\n");
  const std::vector<std::string> old = Lines(Slurp("old.prt"));
  ASSERT_GE(old.size(), 5u);
  EXPECT_EQ(old[0], "SaveOpen old.dec 2 [bereit für   2/16]");
  EXPECT_EQ(old[3], "SaveOpen dsk=3");
  EXPECT_EQ(old[4], "[Fortsetzung in test.*]");
  EXPECT_EQ(Lines(Slurp("test.prt")), std::vector<std::string>{"SaveOpen test.dec  [bereit für    0/1]"});
  EXPECT_TRUE(fs::exists("test.dec"));
}

TEST_F(AcquireRun, SaveOpenRefusesFilesItCannotReadBack) {
  WriteText("bad.dec", "kein Decay-File\r\n");
  {
    common::DecWriter d;
    ASSERT_TRUE(d.Open("short.dec", 1024));
  }
  fs::create_directory("dir.prt");  // a protocol that cannot be created
  Run("bad\n: <A-f> <Enter>\nshort\n: <A-f> <Enter>\ndir\n: <A-f> <Enter>\nok\n\n: <A-x>\n", "", {"nix.bat"});
  EXPECT_FALSE(fs::exists("dir.dec"));
  EXPECT_EQ(Slurp("bad.dec"), "kein Decay-File\r\n");
  EXPECT_FALSE(fs::exists("bad.prt"));
  EXPECT_FALSE(fs::exists("short.prt"));
  const std::vector<std::string> lines = Lines(Slurp("ok.prt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "SaveOpen ok.dec  [bereit für    0/1]");
  // The refusals were in the window before the protocol file existed.
  const auto& w = app->frame().windowLines();
  ASSERT_GE(w.size(), 6u);
  EXPECT_EQ(w[0], "SaveOpen bad.dec");  // the long error on a line of its own
  EXPECT_EQ(w[1], " [Fehler: falsches Format: kein ANFANG DER UEBERTRAGUNG, nichts geöffnet]");
  EXPECT_EQ(w[4], "SaveOpen short.dec");
  EXPECT_EQ(w[5], " [Fehler: short.dec: 1024 Kanäle statt 4096, nichts geöffnet]");
  ASSERT_GE(w.size(), 8u);
  EXPECT_EQ(w[6], "SaveOpen dir.dec");
  EXPECT_EQ(w[7], " [Fehler: Protokoll: dir.prt: not a regular file, nichts geöffnet]");
  EXPECT_EQ(app->dec().layout().rawChannels, 4096);
  // Before any file was opened the Files bar shows its first texts.
  EXPECT_TRUE(SawScreen("│12345678.* save 999/999    DosBefehl   Exit Alt-X │")) << session->waits[2];
}

TEST_F(AcquireRun, ASaveOpenThatFailsKeepsTheOpenFilesInUse) {
  fs::create_symlink("nirgends/neu.dec", "neu.dec");  // a decay file that cannot be created
  configure = MeasuresFiveSweeps;
  // After the batch file: SaveOpen "neu" from the menu, then "save".
  Run(std::string(kOpenRun1) + ": <A-f> <Enter>\nneu\n: <Right> <Enter>\n: <A-x>\n", "Messung\r\n");
  EXPECT_FALSE(fs::exists("neu.prt"));  // the protocol it had tried first is gone again
  EXPECT_TRUE(fs::is_symlink("neu.dec"));
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_EQ(lines.size(), 7u) << Slurp("run1.prt");
  EXPECT_EQ(lines[4], "SaveOpen neu.dec");
  EXPECT_EQ(lines[5].substr(0, 24), " [Fehler: neu.dec: open:") << lines[5];
  EXPECT_EQ(lines[6], "SaveMeas  [   3/1]");  // into the file that stayed open
  EXPECT_EQ(common::testing::ReadAll("run1.dec").size(), 1u);
  EXPECT_TRUE(SawScreen("│run1.*     save    3/2")) << session->screen.text();
}

TEST_F(AcquireRun, SaveMeasReportsSuccessOnlyWhenTheDecayIsOnDisk) {
  configure = [this](App& a) {
    a.units.measurementRun = [this, &a] {
      a.rec.sweeps = a.soll.sollSweeps;
      a.rec.startTime = 9.125f;
      a.measState = MeasState::Complete;
      files.failWrites = 1;  // the disk is full for the next decay
      return std::string();
    };
  };
  // After the batch file: SaveOpen of the same file from the menu, then "save".
  const std::string script = std::string(kOpenRun1) + ": <A-f> <Enter>\nrun1\n3\n: <Right> <Enter>\n: <A-x>\n";
  EXPECT_EQ(Run(script, "SollSweeps 5 Messung SaveMeas SaveMeas\r\n"), 0);
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_EQ(lines.size(), 9u) << Slurp("run1.prt");
  EXPECT_EQ(lines[4], "   Messung  [   3/1 ab 9.125, 5(5), 0Ft, ok]");
  EXPECT_EQ(lines[5], "   SaveMeas ");  // the long error goes on a line of its own
  EXPECT_EQ(lines[6].substr(0, 48), " [Fehler: run1.dec: Decay 3/1 nicht geschrieben:");
  // The batch file stopped into the dialog there.
  EXPECT_EQ(lines[7], "      SaveOpen run1.dec 3 [bereit für    3/1]");
  EXPECT_EQ(lines[8], "      SaveMeas  [   3/1]");
  EXPECT_EQ(app->measState, MeasState::Saved);
  EXPECT_EQ(app->rec.mrNr, 2);
  const auto decays = common::testing::ReadAll("run1.dec");
  ASSERT_EQ(decays.size(), 1u);
  EXPECT_EQ(decays[0].diskNr, 3);
  EXPECT_EQ(decays[0].mrNr, 1);
  EXPECT_EQ(decays[0].sweeps, 5);
}

TEST_F(AcquireRun, AFailedSaveMeasStopsTheBatchFileAndIsTriedAgain) {
  int measured = 0, failWrites = 0;
  configure = [this, &measured, &failWrites](App& a) {
    a.units.measurementRun = [this, &a, &measured, &failWrites] {
      a.rec.sweeps = 5;
      a.measState = MeasState::Complete;
      ++measured;
      files.failWrites = failWrites;  // the disk is full for the next decays
      return std::string();
    };
  };
  const std::string series = "Messung SaveMeas BatMsg weiter\r\n";
  struct Case {
    const char* what;
    int failWrites;            // writes to the decay file that fail
    std::string dialog;        // keys in the dialog the failure stopped in
    int rc;
    std::vector<std::string> trace;  // protocol from the SaveMeas on
    size_t decays;
    int bells, measured;
  };
  const std::vector<Case> cases = {
      {"the disk has room again: Return goes on with the decay", 1, ": <A-b> r\n", 0,
       {"   SaveMeas ", "   SaveMeas  [   3/1]", "   BatMsg  [weiter]"}, 1, 1, 1},
      {"still full: each try stops the file again", 1000, ": <A-b> r\n: <A-b> r\n", 1,
       {"   SaveMeas ", "   SaveMeas ", "   SaveMeas "}, 0, 3, 1},
      {"measured over in the dialog", 1000, ": <A-m> m\n", 1, {"   SaveMeas "}, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"run1.prt", "run1.dec", "run.rst"}) fs::remove(f);
    failWrites = c.failWrites;
    files.failWrites = 0;
    measured = 0;
    const int rc = Run(std::string(kOpenRun1) + c.dialog, series);
    EXPECT_EQ(rc, c.rc) << c.what;
    std::vector<std::string> trace;
    for (const std::string& l : Lines(Slurp("run1.prt")))
      if (l.rfind("   SaveMeas", 0) == 0 || l.rfind("   BatMsg", 0) == 0 || l.rfind("[Rest", 0) == 0) trace.push_back(l);
    EXPECT_EQ(trace, c.trace) << c.what << "\n" << Slurp("run1.prt");
    EXPECT_NE(Slurp("run1.prt").find(" [Fehler: run1.dec: Decay 3/1 nicht geschrieben:"), std::string::npos) << c.what;
    EXPECT_EQ(common::testing::ReadAll("run1.dec").size(), c.decays) << c.what;
    EXPECT_EQ(measured, c.measured) << c.what;
    EXPECT_EQ(session->screen.bellCount(), c.bells) << c.what;  // once for each failure in the batch file
    EXPECT_EQ(session->errorLines(), c.rc == 0 ? std::vector<std::string>{}
                                               : std::vector<std::string>{"1 Decay einer Messreihe nicht gespeichert"})
        << c.what;
  }
}

TEST_F(AcquireRun, ATornDecayAtTheEndIsCutOffAndTheSeriesGoesOn) {
  WriteSeries("run1.dec", {{2, 14}, {2, 15}});
  const std::string whole = Slurp("run1.dec");
  common::ChannelLayout lay;
  common::ComputeChannelLayout(lay);
  const std::string torn = common::testing::DecayText(lay, common::testing::MakeDecay(lay, 2, 16)).substr(0, 100);
  std::ofstream("run1.dec", std::ios::binary | std::ios::app) << torn;  // the writer died during the append
  configure = MeasuresFiveSweeps;
  EXPECT_EQ(Run("run1\n\n", "Messung SaveMeas Ende\r\n"), 0);
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_GE(lines.size(), 6u) << Slurp("run1.prt");
  EXPECT_EQ(lines[0], "[run1.dec: unvollstaendiges Decay am Dateiende abgeschnitten (100 Bytes)]");
  EXPECT_EQ(lines[1], "SaveOpen run1.dec 2 [bereit für   2/16]");
  EXPECT_EQ(lines[5], "   SaveMeas  [  2/16]");
  const auto decays = common::testing::ReadAll("run1.dec");
  ASSERT_EQ(decays.size(), 3u);
  EXPECT_EQ(decays[2].mrNr, 16);
  EXPECT_EQ(Slurp("run1.dec").substr(0, whole.size()), whole);
}

TEST_F(AcquireRun, WithoutADecayFileTheBatchFileStopsAndStandardErrorSaysSo) {
  fs::create_directory("run1.dec");  // the start-up SaveOpen is refused: no file is open
  configure = MeasuresFiveSweeps;
  EXPECT_EQ(Run(std::string(kOpenRun1) + ": <A-b> r\n", "Messung SaveMeas BatMsg weiter\r\n"), 1);
  const std::string lost = "SaveMeas: Decay 0/0 nicht gespeichert: kein Decay-File offen (SaveOpen)";
  EXPECT_EQ(session->errorLines(), (std::vector<std::string>{lost, lost, "1 Decay einer Messreihe nicht gespeichert"}));
  EXPECT_EQ(session->screen.bellCount(), 2);
  const auto& w = app->frame().windowLines();
  EXPECT_NE(std::find(w.begin(), w.end(), " [Fehler: Decay 0/0 nicht gespeichert: kein Decay-File offen (SaveOpen)]"), w.end());
}

TEST_F(AcquireRun, DiskAndMrNumbersEndAt999) {
  WriteSeries("run1.dec", {{999, 999}});
  configure = MeasuresFiveSweeps;
  EXPECT_EQ(Run("run1\n\n", "SaveOpen Messung SaveMeas\r\n"), 1);
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_GE(lines.size(), 7u) << Slurp("run1.prt");
  EXPECT_EQ(lines[0], "SaveOpen run1.dec 999 [bereit für 999/1000]");
  EXPECT_EQ(lines[3], "   SaveOpen  [Fehler: Disk-Nr 1000 größer als 999] [bereit für 999/1000]");
  EXPECT_EQ(lines[6].substr(0, 55), " [Fehler: run1.dec: Decay 999/1000 nicht geschrieben: N") << lines[6];
  EXPECT_EQ(app->rec.diskNr, 999);
  common::testing::Messages m;
  EXPECT_EQ(common::testing::ReadAll("run1.dec", &m).size(), 1u) << m.all();
}

TEST_F(AcquireRun, ASecondAcquireOnTheSameNameIsRefused) {
  // Another acquire holds run1: the start-up SaveOpen is refused, and its files stay as they are.
  WriteText("run1.dec", "");
  {
    common::OutFile other;
    ASSERT_TRUE(other.OpenAppend("run1.dec") && other.Claim());
    EXPECT_EQ(Run("run1\n: <A-x>\n", "Ende\r\n"), 0);
  }
  const auto& w = app->frame().windowLines();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], "SaveOpen run1.dec");
  EXPECT_EQ(w[1], " [Fehler: run1.dec in Benutzung (anderes acquire), nichts geöffnet]");
  EXPECT_FALSE(fs::exists("run1.prt"));
  EXPECT_TRUE(fs::exists("run1.dec"));
  // While this one runs on run2 it holds run2.dec, and lets it go for the next series.
  std::vector<std::string> seen;
  configure = [&seen](App& a) {
    a.units.measurementRun = [&seen, &a] {
      for (const char* name : {"run2.dec", "run3.dec"}) {
        common::OutFile probe;
        seen.push_back(std::string(name) + (probe.OpenAppend(name) && probe.Claim() ? " frei" : probe.busy() ? " belegt" : " ?"));
      }
      a.measState = MeasState::Nothing;
      return std::string();
    };
  };
  Run("run2\n\n: <A-f> <Enter>\nrun3\n\n: <A-m> m\n", "Messung\r\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"run2.dec belegt", "run3.dec frei", "run2.dec frei", "run3.dec belegt"}));
}

TEST_F(AcquireRun, MeasurementEndedEarly) {
  struct Case {
    MeasState state;
    int16_t sweeps;
    std::string line;
    MeasState after;
  };
  const std::vector<Case> cases = {
      {MeasState::Aborted, 2, "   Messung  [Fehler:    3/1 ab 9.000, 2(20), 1Ft, vH]", MeasState::Nothing},
      {MeasState::Aborted, 3, "   Messung  [   3/1 ab 9.000, 3(20), 1Ft, vH]", MeasState::Complete},
      {MeasState::FalseTriggers, 7, "   Messung  [   3/1 ab 9.000, 7(20), 1Ft, wg Fehltrigger]", MeasState::Complete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << int(c.state) << ", " << c.sweeps << " sweeps: " << c.line);
    fs::remove("run1.prt");
    fs::remove("run1.dec");
    configure = [&c](App& a) {
      a.units.measurementRun = [&c, &a] {
        a.rec.sweeps = c.sweeps;
        a.rec.startTime = 9;
        a.falseTriggers = 1;
        a.measState = c.state;
        return std::string();
      };
    };
    Run(std::string(kOpenRun1) + ": <Esc>\n", "Messung SaveMeas Ende\r\n");
    const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], c.line);
    EXPECT_EQ(lines[4], c.after == MeasState::Nothing ? "   SaveMeas  [what?]" : "   SaveMeas  [   3/1]");
    // An aborted run in a batch file offers the dialog.
    EXPECT_EQ(SawScreen("weiter: 1x,  dialog einfügen: 2x  <press ESC>"), c.state == MeasState::Aborted);
  }
}

TEST_F(AcquireRun, AUnitsNoteIsTheCommandsErrorUnlessItHasOneOfItsOwn) {
  struct Case {
    const char* name;
    std::string refused;  // the run's own error
    std::string line;
  };
  const std::vector<Case> cases = {
      {"note and result", "", "   Messung  [Fehler: erste] [   3/1 ab 9.000, 5(20), 0Ft, ok]"},
      {"the run's error wins", "Zelle leer", "   Messung  [Fehler: Zelle leer]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("run1.prt");
    fs::remove("run1.dec");
    configure = [&c](App& a) {
      a.units.measurementRun = [&c, &a] {
        a.NoteUnit("erste");  // as the actual values shown during the run
        if (!c.refused.empty()) return c.refused;
        a.rec.sweeps = 5;
        a.rec.startTime = 9;
        a.measState = MeasState::Complete;
        return std::string();
      };
      a.units.computeMixture = [&a] { a.NoteUnit("zweite"); };
    };
    Run(kOpenRun1, "Messung ZeigeZeit Ende\r\n");
    const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
    ASSERT_EQ(lines.size(), 5u) << Slurp("run1.prt");
    EXPECT_EQ(lines[3], c.line);
    EXPECT_EQ(lines[4].find("Fehler"), std::string::npos) << lines[4];  // the next command has none
  }
}

TEST_F(AcquireRun, DosBefehlInABatchFile) {
  configure = [this](App&) { session->recordingShell()->status = 2; };
  Run(kOpenRun1, "DosBefehl :echo hallo [keine Bemerkung], 1\r\nDosBefehl :\r\nEnde\r\n");
  EXPECT_EQ(session->recordingShell()->commands, (std::vector<std::string>{"echo hallo [keine Bemerkung], 1", ""}));
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_EQ(lines.size(), 7u) << Slurp("run1.prt");
  EXPECT_EQ(lines[3], "   DosBefehl :echo hallo [keine Bemerkung], 1");
  EXPECT_EQ(lines[4], "  [Fehler: Exit-Status 2]");
  EXPECT_EQ(lines[5], "   DosBefehl :");
  // The protocol was closed around the command: it is still one file, appended to.
  EXPECT_EQ(lines[0].substr(0, 8), "SaveOpen");
  // A command ended by a signal ran; one that could not be started did not.
  for (const auto& [status, remark] : {std::pair{kit::shellSignalStatus(9), "  [Fehler: Signal 9]"},
                                       std::pair{kit::kShellNotStarted, "  [Fehler: nicht ausgeführt]"}}) {
    configure = [this, status](App&) { session->recordingShell()->status = status; };
    Run(kOpenRun1, "DosBefehl :sleep 100\r\nEnde\r\n");
    EXPECT_EQ(Lines(Slurp("run1.prt")).back(), remark);
  }
}

// A word or ":" line longer than a token is refused whole: no cut of it runs as a command, is
// looked up as a keyword or opens a file, and no tail of it is read as the next command.
TEST_F(AcquireRun, NoCommandOrNameIsCutIntoAnother) {
  const std::string name40 = std::string(36, 'n') + ".bat", cmd40 = "echo " + std::string(35, 'a');
  const std::string rmLong = "rm -rf results_202601/old_tmp" + std::string(21, 'x');  // 50
  WriteText(name40, "BatMsg falsch\r\n");
  const std::string lines[] = {
      "DosBefehl :" + rmLong,
      "DosBefehl " + std::string(40, 'x') + "Ende",
      "DosBefehl :" + cmd40,
      ":Ende" + std::string(40, ' ') + "x",
      std::string(40, 'y') + "Ende",
      "BatGosub " + name40 + "Ende",
      "BatGosub :" + name40 + " [x]",
      "BatChain :" + name40 + "x",
      ":x] DosBefehl :touch pwned #",  // its error remark must not end before the command
      "BatMsg weiter",
  };
  std::string batch;
  for (const std::string& l : lines) batch += l + "\r\n";
  Run(std::string(kOpenRun1) + ": <Esc>\n", batch);
  EXPECT_EQ(session->recordingShell()->commands, std::vector<std::string>{cmd40});
  const std::string tooLong = "  [Fehler: Befehl länger als 40 Zeichen, nicht ausgeführt]";
  const std::string nameTooLong = " [Fehler: Name länger als 40 Zeichen]";
  const std::vector<std::string> expect = {
      "   " + lines[0], tooLong,
      "   DosBefehl :" + std::string(40, 'x') + "Ende", tooLong,
      "   " + lines[2],
      "  [Fehler: 'Ende" + std::string(36, ' ') + "...'?? (NoCmd)]",
      "  [Fehler: '" + std::string(40, 'y') + "...'?? (NoCmd)]",
      "   " + lines[5], nameTooLong,
      "   " + lines[6], nameTooLong,
      "   BatChain " + name40 + "x", nameTooLong,
      "  [Fehler: 'x) DosBefehl :touch pwned #'?? (NoCmd)]",
      "   BatMsg  [weiter]",
  };
  const std::vector<std::string> prt = Lines(Slurp("run1.prt"));
  ASSERT_GE(prt.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(prt.begin() + 3, prt.end()), expect) << Slurp("run1.prt");

  // The protocol read back as a batch file runs and refuses the same.
  std::string replay;
  for (size_t i = 3; i < prt.size(); ++i) replay += prt[i] + "\r\n";
  WriteText("replay.bat", replay);
  Run("run2\n3\n: <Esc>\n", "", {"replay.bat"});
  EXPECT_EQ(session->recordingShell()->commands, std::vector<std::string>{cmd40});
  const std::string again = Slurp("run2.prt");
  EXPECT_EQ(again.find("falsch"), std::string::npos) << again;
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = again.find(what); at != std::string::npos; at = again.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Befehl länger als 40 Zeichen"), 2) << again;
  EXPECT_EQ(count("Name länger als 40 Zeichen"), 3) << again;
}

TEST_F(AcquireRun, OverflowStateAndDialogue) {
  // At start 1010 mbar: open. The dialogue at 1030 mbar: close it (j), "öffne Überlauf", and
  // 1050 mbar afterwards: open again.
  pressures = {1010, 1030, 1050};
  Run(std::string(kOpenRun1) + ": <A-e> <Right> <Enter>\n: j\n: <Esc>\n: <A-x>\n", "[leer]\r\n");
  EXPECT_TRUE(SawScreen("schließe Überlauf jetzt! (der Über-Fluß sollte klein sein) ? [j]"));
  EXPECT_TRUE(SawScreen("öffne Überlauf, dann: <press ESC>"));
  EXPECT_EQ(Lines(Slurp("run1.prt")).back(), "  [Überlauf auf]");
  EXPECT_TRUE(app->overflowOpen);
  // 965 mbar at start: closed; the dialogue asks to equalise first, and 1100 mbar stays closed.
  pressures = {965, 1000, 1100};
  Run(std::string(kOpenRun1) + ": <A-e> <Right> <Enter>\n: <Esc>\n: <A-x>\n", "[leer]\r\n");
  EXPECT_TRUE(SawScreen("Überl_zu"));
  EXPECT_TRUE(SawScreen("erst Druck angleichen, dann: <press ESC>"));
  EXPECT_EQ(Lines(Slurp("run1.prt")).back(), "  [Überlauf zu]");
  EXPECT_FALSE(app->overflowOpen);
}

TEST_F(AcquireRun, ScreenCopiesAndUnavailableCommands) {
  Run(kOpenRun1, "ZeigeCalib ZeigeAntoine WartDauer 30 EinstTbad 300 295 0 SollCalc s 30 300 10 Ende\r\n");
  const std::vector<std::string> lines = Lines(Slurp("run1.prt"));
  ASSERT_EQ(lines.size(), 10u) << Slurp("run1.prt");
  EXPECT_EQ(lines[3], "   ZeigeCalib [");
  EXPECT_EQ(lines[4], "name   ad   da   io");
  EXPECT_EQ(lines[5], "traum    0    -    - ]");
  EXPECT_EQ(lines[6], "   ZeigeAntoine  [Fehler: nicht verfügbar]");
  EXPECT_EQ(lines[7], "   WartDauer 30");
  // Their batch arguments are read, so the file stays in step.
  EXPECT_EQ(lines[8], "   EinstTbad 300 295 0 [Fehler: nicht verfügbar]");
  EXPECT_EQ(lines[9], "   SollCalc s 30 300 10 [Fehler: nicht verfügbar]");
  // The window has the lines but not the screen copy.
  for (const std::string& w : app->frame().windowLines()) EXPECT_EQ(w.find("traum"), std::string::npos);
}

TEST_F(AcquireRun, AProtocolFileReplaysAsABatchFile) {
  const std::string batch =
      "Inert He OHq H2O2 Reakt Toluol 0.01 Scav NO2 0.2 Reakt3 O2 1\r\n"
      "SollSumflow 900 SollcOHq 50 SollcReakt 2.5 SollcScav 12 SollcReakt3 0.5 SollSweeps 40 SollblFrequ 0.5\r\n"
      "SolltEnd 4.096 SollTzelle 298 SollpZelle 100 SollTrohr 300 SollBlEnergie 2 SollSweeps 0\r\n";
  Run(std::string(kOpenRun1) + ": <Esc>\n: <A-x>\n", batch);
  const Sollwerte first = app->soll;
  const common::DecayRecord rec = app->rec;
  // The start-up lines hold the answers of the dialog (file name, disk) and are left out.
  const std::vector<std::string> prt = Lines(Slurp("run1.prt"));
  ASSERT_EQ(prt[2], "BatGosub run.bat");
  std::string replay;
  for (size_t i = 3; i < prt.size(); ++i) replay += prt[i] + "\r\n";
  WriteText("replay.bat", replay);
  Run("run2\n3\n: <Esc>\n: <A-x>\n", "", {"replay.bat"});
  const Sollwerte& again = app->soll;
  EXPECT_EQ(again.sollSweeps, first.sollSweeps);
  EXPECT_EQ(again.sollSweeps, 40);
  EXPECT_FLOAT_EQ(again.sollSumFlow, first.sollSumFlow);
  EXPECT_FLOAT_EQ(again.sollcOHq, first.sollcOHq);
  EXPECT_FLOAT_EQ(again.sollcReakt, first.sollcReakt);
  EXPECT_FLOAT_EQ(again.sollcScav, first.sollcScav);
  EXPECT_FLOAT_EQ(again.sollcReakt3, first.sollcReakt3);
  EXPECT_FLOAT_EQ(again.sollBlFrequ, first.sollBlFrequ);
  EXPECT_FLOAT_EQ(again.sollTzelle, first.sollTzelle);
  EXPECT_FLOAT_EQ(again.sollpZelle, first.sollpZelle);
  EXPECT_FLOAT_EQ(again.sollTrohr, first.sollTrohr);
  EXPECT_FLOAT_EQ(again.xScav, 0.2f);
  EXPECT_FLOAT_EQ(app->rec.dwellTime, rec.dwellTime);
  EXPECT_FLOAT_EQ(app->rec.blEnergie, 2);
  EXPECT_EQ(app->rec.nameReakt3, "O2");
  // The replay's own protocol holds no NoCmd errors: every line read back as commands and remarks.
  EXPECT_EQ(Slurp("run2.prt").find("NoCmd"), std::string::npos) << Slurp("run2.prt");
}

}  // namespace
}  // namespace acquire
