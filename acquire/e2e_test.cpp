// The real acquire binary in a real terminal (tmux) on the simulated lab.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <thread>

#include "common/decfile.h"
#include "testsupport/tmuxrun.h"
#include "testsupport/textfiles.h"

namespace {

namespace fs = std::filesystem;

using fpk::Slurp;

// The start-up dialogue: the 8255 question (no), the output files' name and the disk number.
::testing::AssertionResult OpenSeries(kit::TmuxRun& t, const std::string& name, const std::string& disk) {
  if (!t.waitFor("IC 8255 initialisieren")) return ::testing::AssertionFailure() << t.screen();
  t.keys({"Enter"});  // no: the valves keep their state
  if (!t.waitFor("Filenamen ohne .dec und .prt:")) return ::testing::AssertionFailure() << t.screen();
  t.text(name);
  t.keys({"Enter"});
  if (!t.waitFor("Disk-Nr:")) return ::testing::AssertionFailure() << t.screen();
  if (!disk.empty()) t.text(disk);
  t.keys({"Enter"});
  return ::testing::AssertionSuccess();
}

TEST(AcquireInTmux, StartsRunsABatchFileAndTakesSettingsFromTheMenu) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const fs::path dir = fs::current_path() / "acquire-e2e";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "calibr.dat", dir / "calibr.dat");
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "antoine.dat", dir / "antoine.dat");
  std::ofstream(dir / "run.bat", std::ios::binary)
      << "Inert He SollSweeps 40 [Kommentar] SollpZelle 100\r\nDosBefehl :echo e2e-ok > shell.txt\r\n";
  kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/acquire run.bat", {.cols = 80, .rows = 25, .dir = dir.string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(OpenSeries(t, "run1", "3"));
  EXPECT_TRUE(t.waitFor("Protokoll"));
  // The batch file runs, the shell command among it, and the menu comes back.
  ASSERT_TRUE(t.waitFor("   DosBefehl :echo e2e-ok > shell.txt", 20000)) << t.screen();
  EXPECT_TRUE(t.waitFor("BatGosub run.bat"));
  EXPECT_TRUE(t.waitFor("SaveOpen run1.dec 3 [bereit für    3/1]"));
  // Sollwerte > MCS-Werte shows the sweeps; Anz. Sweeps from the menu.
  t.keys({"M-s"});
  ASSERT_TRUE(t.waitFor("Namen   Konzen    MCS-Werte   Sonstiges", 20000)) << t.screen();
  t.text("m");
  ASSERT_TRUE(t.waitFor("Anz. Sweeps     :    40")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Anz. Sweeps:")) << t.screen();
  t.text("25");
  t.keys({"Enter"});
  EXPECT_TRUE(t.waitFor("Anz. Sweeps     :    25")) << t.screen();
  EXPECT_TRUE(t.waitFor("│SollSweeps 25")) << t.screen();
  t.keys({"M-e"});
  EXPECT_TRUE(t.waitFor("Überlauf")) << t.screen();  // the saturator stands near 1010 mbar
  t.keys({"M-x"});
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(Slurp(dir / "shell.txt"), "e2e-ok\n");
  const std::string prt = Slurp(dir / "run1.prt");
  EXPECT_NE(prt.find("   Inert He\r\n   SollSweeps 40\r\n   SollpZelle 100\r\n"), std::string::npos) << prt;
  EXPECT_NE(prt.find("\r\nSollSweeps 25\r\n"), std::string::npos) << prt;
}

}  // namespace

TEST(AcquireInTmux, MeasuresWithTheTextPageAndThePlotAndSaves) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const fs::path dir = fs::current_path() / "acquire-e2e-messung";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path ex = fs::path(FPK_SOURCE_DIR) / "examples";
  fs::copy_file(ex / "demo_calibr.dat", dir / "calibr.dat");
  fs::copy_file(ex / "antoine.dat", dir / "antoine.dat");
  fs::copy_file(ex / "demo_lab.ini", dir / "demo_lab.ini");
  // Short sweeps at 2 flashes/s; the lab runs 100 times faster than real time.
  std::ofstream(dir / "run.bat", std::ios::binary)
      << "Inert He OHq H2O Reakt Toluol 1 SollpZelle 100 EinstTbad 293 0 SollcOHq 200 SollcReakt 5 EinstKonz\r\n"
         "SollBlEnergie 2 SolltEnd 0.2048 SollSweeps 30 SollblFrequ 2\r\n";
  kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/acquire run.bat",
                 {.cols = 80, .rows = 25, .dir = dir.string(),
                  .env = {"FPK_LAB=demo_lab.ini", "FPK_LAB_SPEED=100", "FPK_GRAPHICS=png", "FPK_PLOT_DIR=plots"}});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(OpenSeries(t, "run1", "2"));
  ASSERT_TRUE(t.waitFor("Blitzenergie eingestellt?", 30000)) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("   SollblFrequ 2", 30000)) << t.screen();
  // Messen > Messreihe: the text page fills sweep by sweep; d shows the plot (saved as PNG
  // without a display) and back.
  t.keys({"M-m"});
  ASSERT_TRUE(t.waitFor("MessBrumm", 20000)) << t.screen();
  t.text("m");
  ASSERT_TRUE(t.waitFor("Fehltrigger", 60000)) << t.screen();
  EXPECT_TRUE(t.waitFor("Signal/Untergrund:", 30000)) << t.screen();
  t.text("d");
  t.text("d");
  ASSERT_TRUE(t.waitFor("(30), 0Ft, ok]", 60000) || t.waitFor("Ft, ok]", 1000)) << t.screen();
  // File > save.
  t.keys({"M-f"});
  ASSERT_TRUE(t.waitFor("save    2/1", 20000)) << t.screen();
  t.text("s");
  EXPECT_TRUE(t.waitFor("SaveMeas  [   2/1]", 20000)) << t.screen();
  t.keys({"M-x"});
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_NE(Slurp(dir / "run1.prt").find(", 30(30), "), std::string::npos) << Slurp(dir / "run1.prt");
  EXPECT_TRUE(fs::exists(dir / "plots" / "plot0001.png"));
}

TEST(AcquireInTmux, ALabSettingsFileItCannotUseEndsTheStartAndGivesTheTerminalBack) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const fs::path dir = fs::current_path() / "acquire-e2e-lab";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.ini");
  const fs::path ex = fs::path(FPK_SOURCE_DIR) / "examples";
  fs::copy_file(ex / "calibr.dat", dir / "calibr.dat");
  fs::copy_file(ex / "antoine.dat", dir / "antoine.dat");
  std::ofstream(dir / "bad.ini", std::ios::binary) << "room_K = 280\nno_such_key = 1\n";
  std::ofstream(dir / "run.bat", std::ios::binary) << "Ende\r\n";
  {
    // A folder for a settings file: exit code 1, its name on the terminal given back.
    kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/acquire run.bat",
                   {.cols = 80, .rows = 25, .dir = dir.string(), .env = {"FPK_LAB=folder.ini"}});
    ASSERT_TRUE(t.started());
    EXPECT_EQ(t.waitExit(), 1);
    EXPECT_TRUE(t.terminalRestored());
    EXPECT_TRUE(t.waitFor("lab settings folder.ini: not a regular file (FPK_LAB), acquire not started")) << t.screen();
  }
  {
    // A bad line is named and the program runs.
    kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/acquire run.bat",
                   {.cols = 80, .rows = 25, .dir = dir.string(), .env = {"FPK_LAB=bad.ini"}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitFor("lab settings bad.ini, line 2: unknown key 'no_such_key'")) << t.screen();
    ASSERT_TRUE(OpenSeries(t, "run1", ""));
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(t.terminalRestored());
  }
}

// The README's series by hand, on a lab 200 times faster than real time, with the disk number
// answered only after 3 s (10 minutes of the lab): the lab waits as a lab left running does, so
// the cell stands where the demo (fake time, answered at once) has it, 293.0 K.
TEST(AcquireInTmux, TheSeriesByHandGetsTheDemosLabHoweverSlowTheAnswers) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const fs::path dir = fs::current_path() / "series";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path ex = fs::path(FPK_SOURCE_DIR) / "examples";
  for (const char* f : {"demo.bat", "antoine.dat", "demo_lab.ini"}) fs::copy_file(ex / f, dir / f);
  fs::copy_file(ex / "demo_calibr.dat", dir / "calibr.dat");
  kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/acquire demo.bat",
                 {.cols = 80, .rows = 25, .dir = dir.string(),
                  .env = {"FPK_LAB=demo_lab.ini", "FPK_LAB_SPEED=200", "FPK_GRAPHICS=png", "FPK_SOUND=off"}});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("IC 8255 initialisieren")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Filenamen ohne .dec und .prt:")) << t.screen();
  t.text("series");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Disk-Nr:")) << t.screen();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  t.text("1");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Blitzenergie eingestellt?", 30000)) << t.screen();
  t.keys({"Enter"});
  EXPECT_EQ(t.waitExit(120000), 0) << t.screen();  // demo.bat ends with Ende
  const std::string prt = Slurp(dir / "series.prt");
  // The bath and the cell as EinstTbad found them at the start of the series.
  const size_t at = prt.find("Tbad, Tzelle, SollTzelle:");
  ASSERT_NE(at, std::string::npos) << prt;
  float bath = 0, cell = 0;
  ASSERT_EQ(std::sscanf(prt.c_str() + at, "Tbad, Tzelle, SollTzelle: %f %f", &bath, &cell), 2) << prt;
  EXPECT_NEAR(bath, 294.0f, 0.2f);
  EXPECT_NEAR(cell, 293.0f, 0.5f);
  common::DecReader dec;
  dec.Open((dir / "series.dec").string());
  common::DecayRecord rec;
  int decays = 0;
  while (dec.Read(rec)) {
    ++decays;
    EXPECT_NEAR(rec.TZelle, 293.0f, 0.5f) << decays;
    EXPECT_NEAR(rec.pZelle, 100.0f, 1.0f) << decays;
  }
  EXPECT_EQ(decays, 6) << prt;
}

TEST(AcquireInTmux, SignalsDuringDosBefehlReachTheCommandAndEndTheProgram) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const fs::path dir = fs::current_path() / "acquire-e2e-signals";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path ex = fs::path(FPK_SOURCE_DIR) / "examples";
  fs::copy_file(ex / "calibr.dat", dir / "calibr.dat");
  fs::copy_file(ex / "antoine.dat", dir / "antoine.dat");
  const struct {
    int signal;
    const char* command;  // writes its shell's process id, then waits
    int rc;
  } cases[] = {
      {SIGTERM, "echo $$ > cmd.pid; sleep 1000", 128 + SIGTERM},  // the command is ended with the program
      {SIGHUP, "echo $$ > cmd.pid; sleep 1000", 128 + SIGHUP},
      {SIGINT, "echo $$ >cmd.pid;sleep 1;echo x >cmd.end", 128 + SIGINT},  // after the command
  };
  for (const auto& c : cases) {
    fs::remove(dir / "cmd.pid");
    fs::remove(dir / "cmd.end");
    std::ofstream(dir / "run.bat", std::ios::binary) << "DosBefehl :" << c.command << "\r\nBatMsg weiter\r\n";
    kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/acquire run.bat", {.cols = 80, .rows = 25, .dir = dir.string()});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(OpenSeries(t, "run1", "1"));
    auto written = [&] { return fs::exists(dir / "cmd.pid") && Slurp(dir / "cmd.pid").ends_with("\n"); };
    for (int i = 0; i < 1000 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(written()) << t.screen();
    const int cmdPid = std::stoi(Slurp(dir / "cmd.pid"));
    ASSERT_GT(t.pid(), 0);
    ::kill(t.pid(), c.signal);
    EXPECT_EQ(t.waitExit(), c.rc) << c.signal;
    EXPECT_TRUE(t.terminalRestored());
    EXPECT_EQ(fs::exists(dir / "cmd.end"), c.signal == SIGINT) << c.signal;
    EXPECT_NE(::kill(cmdPid, 0), 0) << c.signal;  // the command's shell is gone
    EXPECT_EQ(Slurp(dir / "run1.prt").find("BatMsg"), std::string::npos) << c.signal;
  }
}
