// The real decexport binary in a real terminal (tmux), driven as a person would.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/tmuxrun.h"
#include "testsupport/textfiles.h"

namespace decexport::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FPK_SOURCE_DIR) / "tools/decexport/testdata";
const std::string kBinary = std::string(FPK_BIN_DIR) + "/decexport";

// Each test works in its own folder, emptied first, so that a decs1.DAT left by an earlier run
// cannot spoil a check. The fixture is copied in because the program writes into the folder it
// runs in, and testdata has to stay unchanged.
fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::current_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kData / "thirty.dec", dir / "thirty.dec");
  return dir;
}

class InTerminal : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests below need no check for
  // tmux of their own.
  void SetUp() override {
    if (!kit::TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(InTerminal, ExportsARangeThroughTheDialogue) {
  const fs::path dir = freshDir("e2e-range");
  kit::TmuxRun t(kBinary, {.dir = dir.string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("thirty.dec")) << t.screen();
  EXPECT_TRUE(t.waitFor("Writes decays into 'decs1.DAT'")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("from Decay Nr. ? (1)")) << t.screen();
  t.text("5");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("to Decay Nr. ? (999)")) << t.screen();
  t.text("7");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Nr. of decades whole plot ? (  9.00)")) << t.screen();
  t.text("3,5");  // the comma is read as a decimal point
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Clipping: decades per decay ? (  3.000)")) << t.screen();
  t.text("2");
  t.keys({"Enter"});
  // The offered 4 fits the two answers: with curves half a decade apart, offsets 3.5, 3.0, 2.5 and
  // 2.0 lead from the plot height 3.5 down to the clip depth 2. Enter alone keeps it.
  ASSERT_TRUE(t.waitFor("decays per plot ? (4)")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Input parameters ok(J/n) ?")) << t.screen();
  t.keys({"Enter"});
  ASSERT_EQ(t.waitExit(), 0) << t.screen();
  EXPECT_TRUE(t.waitFor("decs1: ~~~\n")) << t.screen();  // the last screen stays in the terminal
  // Decays 5 to 7 take three of the four places in one file, from the top down. The text after
  // each offset is disk and MR number.
  EXPECT_EQ(fpk::Slurp(dir / "decs1.LEG"), "  3.5000    3/5\r\n  3.0000    3/6\r\n  2.5000    3/7\r\n");
}

TEST_F(InTerminal, EscLeavesTheFileListAtOnce) {
  const fs::path dir = freshDir("e2e-esc");
  kit::TmuxRun t(kBinary + " ./", {.dir = dir.string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("thirty.dec")) << t.screen();
  // Started with ./, the program shows the list without the introductory text that the run without
  // an argument waits for above.
  EXPECT_EQ(t.screen().find("Writes decays"), std::string::npos);
  t.keys({"Escape"});
  ASSERT_EQ(t.waitExit(3000), 0) << t.screen();
  EXPECT_FALSE(fs::exists(dir / "decs1.DAT"));
}

TEST_F(InTerminal, CtrlCInTheFileListEndsIt) {
  const fs::path dir = freshDir("e2e-ctrlc-list");
  kit::TmuxRun t(kBinary + " ./", {.dir = dir.string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("thirty.dec")) << t.screen();
  t.keys({"C-c"});
  EXPECT_EQ(t.waitExit(3000), 130) << t.screen();
  EXPECT_TRUE(t.terminalRestored());
  EXPECT_FALSE(fs::exists(dir / "decs1.DAT"));
}

// Ctrl+C at a question or in the file list, SIGTERM and SIGHUP end the program at once: no plot
// file, the terminal given back.
TEST_F(InTerminal, CtrlCAndSignalsEndItAtOnce) {
  struct Case {
    const char* how;
    int exitCode;
  };
  // The codes are 128 plus the signal number: SIGINT 2, SIGTERM 15, SIGHUP 1.
  for (const Case c : {Case{"C-c", 130}, Case{"TERM", 143}, Case{"HUP", 129}}) {
    SCOPED_TRACE(c.how);
    const fs::path dir = freshDir(std::string("e2e-stop-") + c.how);
    kit::TmuxRun t(kBinary + " ./", {.dir = dir.string()});
    ASSERT_TRUE(t.waitFor("thirty.dec")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.waitFor("from Decay Nr. ? (1)")) << c.how << t.screen();
    // While the question stands, the terminal must still be taken over; otherwise the same check
    // after the exit would prove nothing.
    EXPECT_FALSE(t.terminalRestored());
    // Ctrl+C travels as a key through the terminal, whereas TERM and HUP go straight to the
    // process.
    if (std::string(c.how) == "C-c") t.keys({"C-c"});
    else kill(t.pid(), std::string(c.how) == "TERM" ? SIGTERM : SIGHUP);
    EXPECT_EQ(t.waitExit(), c.exitCode) << c.how << t.screen();
    EXPECT_TRUE(t.terminalRestored()) << c.how;
    EXPECT_FALSE(fs::exists(dir / "decs1.DAT")) << c.how;
  }
}

}  // namespace
}  // namespace decexport::e2e
