// Ctrl+C, SIGTERM and SIGHUP: the menu program takes its own way out (settings written, protocol
// closed), the batch mode stops between decays; the terminal is given back in every case.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "decayfit/core/batch.h"
#include "testsupport/decaysim.h"
#include "testsupport/tmuxrun.h"
#include "testsupport/textfiles.h"

namespace decayfit {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(FPK_BIN_DIR) + "/decayfit";

using fpk::Slurp;

TEST(BatchStop, EndsBetweenDecaysWithTheLinesSoFarAndTheProtocolClosed) {
  common::sim::WriteSimulatedFile("stop.dec", common::sim::OneExponential(), 6);
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "stop.dec", "--save"}, o), "");
  int asked = 0;
  o.stopSignal = [&asked] { return ++asked > 3 ? SIGTERM : 0; };
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch(o, out, err), 128 + SIGTERM);
  const std::string lines = out.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
  EXPECT_EQ(err.str(), "decayfit: stopped by signal 15 before    1/4\n");
  // Three results in the protocol, each line whole.
  const std::string prot = Slurp("stop.eft");
  EXPECT_NE(prot.find("   1/3 "), std::string::npos) << prot;
  EXPECT_EQ(prot.find("   1/4 "), std::string::npos) << prot;
  EXPECT_TRUE(prot.ends_with("\r\n"));
}

TEST(BatchStop, TheProgramTakesAPendingSignal) {
  common::sim::WriteSimulatedFile("pending.dec", common::sim::OneExponential(), 2);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(kit::runWithSignalPending({kBinary, "--batch", "pending.dec"}, sig, "p.out", "p.err"), 128 + sig);
    EXPECT_EQ(Slurp("p.out"), "");
    EXPECT_EQ(Slurp("p.err"), "decayfit: stopped by signal " + std::to_string(sig) + " before    1/1\n");
  }
}

class MenuStop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kit::TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = fs::current_path() / "menu";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(FPK_SOURCE_DIR) / "decayfit/testdata/known.dec", dir_ / "known.dec");
  }
  kit::TmuxOptions Options() const {
    return {.dir = dir_.string(), .env = {"FPK_GRAPHICS=png", "FPK_SOUND=off", "FPK_TECHPLOT_INI=/nonexistent"}};
  }
  fs::path dir_;
};

// Ctrl+C in the main menu (a pick list): the way out of Esc, at once.
TEST_F(MenuStop, CtrlCInTheMainMenuEndsTheProgram) {
  kit::TmuxRun t(kBinary, Options());
  ASSERT_TRUE(t.waitFor("Files öffnen")) << t.screen();
  t.keys({"C-c"});
  EXPECT_EQ(t.waitExit(), 130) << t.screen();
  EXPECT_TRUE(t.terminalRestored());
  EXPECT_TRUE(fs::exists(dir_ / "fit_fnam.env"));
}

// Ctrl+C in a dialogue, SIGTERM and SIGHUP anywhere: the way out of Esc from the menu.
TEST_F(MenuStop, CtrlCAndSignalsTakeTheExitPath) {
  struct Case {
    const char* how;
    int exitCode;
  };
  for (const Case c : {Case{"C-c", 130}, Case{"TERM", 143}, Case{"HUP", 129}}) {
    SCOPED_TRACE(c.how);
    fs::remove(dir_ / "fit_fnam.env");
    fs::remove(dir_ / "eft");
    kit::TmuxRun t(kBinary, Options());
    ASSERT_TRUE(t.waitFor("Files öffnen")) << c.how << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.waitFor("gib Filenamen ein: eft")) << c.how << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.waitFor("gib Filenamen ein: .dec")) << c.how << t.screen();
    EXPECT_FALSE(t.terminalRestored());
    if (std::string(c.how) == "C-c") t.keys({"C-c"});
    else kill(t.pid(), std::string(c.how) == "TERM" ? SIGTERM : SIGHUP);
    EXPECT_EQ(t.waitExit(), c.exitCode) << c.how;
    EXPECT_TRUE(t.terminalRestored()) << c.how;
    // The settings file holds the protocol's name; the protocol its heading, whole.
    EXPECT_NE(Slurp(dir_ / "fit_fnam.env").find("eft"), std::string::npos) << c.how;
    const std::string prot = Slurp(dir_ / "eft");
    EXPECT_FALSE(prot.empty()) << c.how;
    EXPECT_TRUE(prot.ends_with("\r\n")) << c.how;
  }
}

}  // namespace
}  // namespace decayfit
