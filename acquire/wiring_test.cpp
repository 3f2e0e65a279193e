// acquire's start-up on the simulated lab: the hardware unit's question and messages first,
// then the frame.
#include "acquire/wiring.h"
#include "testsupport/scopedenv.h"
#include "testsupport/textfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace acquire {
namespace {

namespace fs = std::filesystem;

using fpk::Slurp;

// What one start left behind, copied out because the session, the lab and the app are gone when
// the tests look at it. rc keeps -1 until Run() returns or the script runs out.
struct Started {
  int rc = -1;
  std::vector<std::string> waits;
  std::string screen;
  std::vector<std::string> messages;  // what the lab's units said
};

// Runs one whole start with the script as keyboard input and returns copies of its results. All
// file names are relative, so the run sees whatever the test has put into the current folder
// beforehand.
Started StartOnTheLab(const std::string& script) {
  Started out;
  kit::Session s(script + ": <A-x>\n");
  {
    // The order of declaration matters: the lab holds a reference to the session, and the app is
    // wired to the lab, so destruction has to go app, lab, session.
    LabUnits lab(s);
    App app(s, {"run.bat"});
    WireLab(app, lab);
    try {
      out.rc = app.Run();
    } catch (const kit::ScriptExhausted&) {
      // A script that ends too early gives 3, which no test expects, so it cannot be taken for a
      // normal end (0) or a refused start (1).
      out.rc = 3;
    }
    // Runs on both paths, while lab and app still exist, and before the copy of the screen, so
    // that text written by a handler is included.
    s.runExitHandlers();
    out.screen = s.screen.text();
    out.messages = lab.messages;
  }
  out.waits = s.waits;
  return out;
}

class LabStart : public ::testing::Test {
 protected:
  // Writes only run.bat. The data files are left to each test, because their absence is itself a
  // case.
  void SetUp() override {
    std::ofstream("run.bat", std::ios::binary) << "SollSweeps 25 ZeigeCalib Ende\r\n";
  }
};

TEST_F(LabStart, QuestionCalibrationOverflowThenTheFrame) {
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "calibr.dat", "calibr.dat");
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "antoine.dat", "antoine.dat");
  const Started r = StartOnTheLab("n\nrun1\n3\n");
  EXPECT_EQ(r.rc, 0);
  // Stops the test here if nothing was waited for, since the next lines index into waits.
  ASSERT_FALSE(r.waits.empty());
  // The first wait: the 8255 warning and question on the normal screen.
  EXPECT_NE(r.waits[0].find("setzt leider auch die Bits auf 0 (Magnetventile!);"), std::string::npos) << r.waits[0];
  EXPECT_NE(r.waits[0].find("IC 8255 initialisieren"), std::string::npos);
  EXPECT_EQ(r.waits[0].find("Protokoll"), std::string::npos);
  // Then the frame: SaveOpen on the prompt line over the menu, with the overflow open (the
  // saturator stands near 1010 mbar).
  EXPECT_NE(r.waits[1].find("Filenamen ohne .dec und .prt:"), std::string::npos);
  const std::string prt = Slurp("run1.prt");
  EXPECT_NE(prt.find("   SollSweeps 25\r\n   ZeigeCalib [\r\nname   ad   da   io"), std::string::npos) << prt;
  // Under the heading name, ad, da, io this row reads ad 5, da -1 and io -1.
  EXPECT_NE(prt.find("\r\npzelle1000    5   -1   -1"), std::string::npos) << prt;
}

TEST_F(LabStart, MissingOrUnreadableAntoineFileEndsTheStart) {
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "calibr.dat", "calibr.dat");
  // With calibr.dat in place, only antoine.dat can end these three starts: first it is missing,
  // then a FIFO, then a file with a bad line.
  Started r = StartOnTheLab("n\nrun1\n3\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.screen.find("antoine.dat nicht gefunden"), std::string::npos) << r.screen;
  ASSERT_EQ(::mkfifo("antoine.dat", 0600), 0);  // never waited on
  r = StartOnTheLab("n\nrun1\n3\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.screen.find("antoine.dat: not a regular file"), std::string::npos) << r.screen;
  // The FIFO has to go first: opening it for writing would block until a reader came.
  fs::remove("antoine.dat");
  std::ofstream("antoine.dat", std::ios::binary) << "1\n2\n3\n4\n5\n7.6 1435 -64.8 H2O\nkaputt\n";
  r = StartOnTheLab("n\nrun1\n3\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.screen.find("antoine.dat: Zeile 7: A, B, C und Name erwartet: kaputt"), std::string::npos) << r.screen;
  // Nothing deletes run1.prt in between, so this one check covers all three starts.
  EXPECT_FALSE(fs::exists("run1.prt"));
}

TEST_F(LabStart, MissingCalibrationEndsWithItsMessage) {
  const Started r = StartOnTheLab("n\nrun1\n3\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.screen.find("calibr.dat not found"), std::string::npos) << r.screen;
  EXPECT_FALSE(fs::exists("run1.prt"));
}

TEST_F(LabStart, BadLinesOfTheLabSettingsAreNamedAndTheRestIsUsed) {
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "calibr.dat", "calibr.dat");
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "antoine.dat", "antoine.dat");
  std::ofstream("lab.ini", std::ios::binary) << "room_K = 280\nno_such_key = 1\nflow_tau_s = -1\nnonsense\n";
  fpk::ScopedEnv env("FPK_LAB", "lab.ini");
  const Started r = StartOnTheLab("n\nrun1\n3\n");
  EXPECT_EQ(r.rc, 0);
  // The units may say more after these three lines, so only the beginning is compared, and the
  // size is checked before begin() + 3 is formed.
  ASSERT_GE(r.messages.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(r.messages.begin(), r.messages.begin() + 3),
            (std::vector<std::string>{"lab settings lab.ini, line 2: unknown key 'no_such_key'",
                                                  "lab settings lab.ini, line 3: bad value '-1' for flow_tau_s",
                                                  "lab settings lab.ini, line 4: expected key = value"}));
  ASSERT_FALSE(r.waits.empty());
  EXPECT_NE(r.waits[0].find("lab settings lab.ini, line 2: unknown key 'no_such_key'"), std::string::npos) << r.waits[0];
  EXPECT_TRUE(fs::exists("run1.prt"));
}

TEST_F(LabStart, ALabSettingsFileThatCannotBeReadEndsTheStartWithCode1) {
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "calibr.dat", "calibr.dat");
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "examples" / "antoine.dat", "antoine.dat");
  ASSERT_EQ(::mkfifo("fifo.ini", 0600), 0);  // never waited on
  fs::create_directory("folder.ini");
  // A missing file, a FIFO and a folder: the last two exist but share the message for anything
  // that is not a regular file.
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"none.ini", "lab settings none.ini not found (FPK_LAB), acquire not started"},
      {"fifo.ini", "lab settings fifo.ini: not a regular file (FPK_LAB), acquire not started"},
      {"folder.ini", "lab settings folder.ini: not a regular file (FPK_LAB), acquire not started"},
  };
  for (const auto& c : cases) {
    fpk::ScopedEnv env("FPK_LAB", c.path);
    const Started r = StartOnTheLab("n\nrun1\n3\n");
    EXPECT_EQ(r.rc, 1) << c.path;
    // Compares the whole list, so the refusal must be the only line the units wrote.
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
    EXPECT_TRUE(r.waits.empty()) << c.path;  // not even the 8255 question
    EXPECT_FALSE(fs::exists("run1.prt"));
  }
}

}  // namespace
}  // namespace acquire
