// The demo program in a real terminal under tmux: what a person at the terminal would see.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "testsupport/tmuxrun.h"
#include "testsupport/textfiles.h"

namespace kit {
namespace {

const std::string kDemo = std::string(FPK_BIN_DIR) + "/kitdemo";

#define NEED_TMUX()                                    \
  if (!TmuxRun::available()) GTEST_SKIP() << "no tmux"

TEST(KitdemoInTmux, DrawsFramesUmlautsAndMovesTheHighlight) {
  NEED_TMUX();
  TmuxRun t(kDemo, {.cols = 90, .rows = 30});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("╒═══════════ Kurvenübersicht"));
  EXPECT_TRUE(t.waitFor("äöüß ←→"));
  t.keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.waitFor("Name für Kurve 3: Probe"));
  t.keys({"End"});  // keeps the proposal for editing
  t.text("X");
  t.keys({"Enter"});
  EXPECT_TRUE(t.waitFor("gewählt: 3 = ProbeX"));
  // Holding Down across the unselectable item 10 and scrolling past row 22.
  for (int i = 0; i < 24; ++i) t.keys({"Down"});
  t.keys({"Enter"});
  EXPECT_TRUE(t.waitFor("Name für Kurve 29:"));
  t.keys({"Escape"});
  EXPECT_TRUE(t.waitFor("gewählt: 29 = Probe (Esc)"));
  t.keys({"Escape"});
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(KitdemoInTmux, KeysArriveWithTheirCodes) {
  NEED_TMUX();
  TmuxRun t(kDemo, {.cols = 90, .rows = 30});
  ASSERT_TRUE(t.waitFor("Kurve 1"));
  t.keys({"F1"});
  ASSERT_TRUE(t.waitFor("Tasten (Esc beendet):"));
  t.keys({"C-Left", "C-Right", "M-x", "C-j", "F1", "PageUp", "PageDown", "Home", "End", "S-Up", "BSpace", "Tab"});
  t.text("ä");
  EXPECT_TRUE(t.waitFor("<C-Left> <C-Right> <A-x> <C-Enter> <F1> <PgUp> <PgDn> <Home> <End> <S-Up> <BS>")) << t.screen();
  EXPECT_TRUE(t.waitFor("Tab> ä")) << t.screen();  // the line wraps at column 80
  // Esc answers at once and is not taken for the start of a sequence.
  t.keys({"Escape"});
  EXPECT_TRUE(t.waitGone("Tasten (Esc beendet):", 2000));
  t.keys({"Escape"});
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(KitdemoInTmux, AsciiWithoutUtf8AndBoldWithEightColours) {
  NEED_TMUX();
  TmuxRun t(kDemo, {.cols = 90, .rows = 30, .term = "screen", .locale = "C"});
  ASSERT_TRUE(t.waitFor("+=========== Kurvenubersicht"));
  EXPECT_TRUE(t.waitFor("+=+ aous <>"));
  // Yellow (14) on a terminal with 8 colours: bold brown, not black on black.
  std::string esc = t.screen(true);
  EXPECT_NE(esc.find("\x1b[1m\x1b[33m"), std::string::npos) << esc;
  t.keys({"Escape"});
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(KitdemoInTmux, SaysSoWhenTheTerminalIsTooSmall) {
  NEED_TMUX();
  TmuxRun t(kDemo, {.cols = 90, .rows = 30});
  ASSERT_TRUE(t.waitFor("Kurve 1"));
  t.resize(60, 20);
  EXPECT_TRUE(t.waitFor("terminal 60x20, needs 80x25"));
  t.resize(90, 30);
  EXPECT_TRUE(t.waitGone("needs 80x25"));
  EXPECT_TRUE(t.waitFor("Kurve 20 (gesperrt)")) << t.screen();
  t.keys({"Escape"});
  EXPECT_EQ(t.waitExit(), 0);
}

// Ctrl+C typed, SIGTERM and SIGHUP end the program at once, the terminal given back.
TEST(KitdemoInTmux, CtrlCAndSignalsEndItWithTheTerminalRestored) {
  NEED_TMUX();
  struct Case {
    const char* how;
    int exitCode;
  };
  for (const Case c : {Case{"C-c", 130}, Case{"TERM", 143}, Case{"HUP", 129}}) {
    SCOPED_TRACE(c.how);
    TmuxRun t(kDemo, {.cols = 90, .rows = 30});
    ASSERT_TRUE(t.waitFor("Kurve 1")) << c.how;
    t.keys({"PgDn"});
    EXPECT_TRUE(t.waitGone("│ Kurve 1  ")) << c.how << t.screen();  // a page down
    t.keys({"F1"});
    ASSERT_TRUE(t.waitFor("Tasten (Esc beendet):")) << c.how;
    EXPECT_FALSE(t.terminalRestored());
    if (std::string(c.how) == "C-c") t.keys({"C-c"});
    else kill(t.pid(), std::string(c.how) == "TERM" ? SIGTERM : SIGHUP);
    EXPECT_EQ(t.waitExit(), c.exitCode) << c.how;
    EXPECT_TRUE(t.terminalRestored()) << c.how;
  }
}

// The same program without a terminal: keys from a script, snapshots, the last screen on stdout.
TEST(KitdemoScripted, KeysFromAFileOrStandardInputAndSnapshots) {
  std::filesystem::remove_all("demo_snaps");
  std::ofstream("demo.keys") << ": <Down> <Down> <Enter>\n<End>abc\n: <Esc>\n";
  std::string cmd = "FPK_KEYS=demo.keys FPK_SNAPSHOT=demo_snaps FPK_SNAPSHOT_ATTRS=1 " + kDemo + " > demo.out";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(fpk::Slurp("demo.out").find("kitdemo Ende"), std::string::npos);
  // Waits: the list (three keys, screen changed each time), the line editor, the list again.
  EXPECT_NE(fpk::Slurp("demo_snaps/0004.txt").find("Name für Kurve 3: Probe"), std::string::npos);
  EXPECT_NE(fpk::Slurp("demo_snaps/0005.txt").find("gewählt: 3 = Probeabc"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("demo_snaps/0006-exit.txt"));
  EXPECT_EQ(fpk::Slurp("demo_snaps/0006-exit.attr").size(), 25u * 161u);
  cmd = kDemo + " < demo.keys > demo2.out";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(fpk::Slurp("demo2.out"), fpk::Slurp("demo.out"));
  std::ofstream("bad.keys") << ": <Nope>\n";
  cmd = "FPK_KEYS=bad.keys " + kDemo + " 2> demo.err";
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2);
  EXPECT_NE(fpk::Slurp("demo.err").find("key script line 1: unknown key <Nope>"), std::string::npos);
}

// Snapshots go through the file seam: one that would have to replace what is no regular file (a
// FIFO nobody reads, which a plain open for writing waits on for ever) is said to be missing, and
// the run goes on; the others are written.
TEST(KitdemoScripted, SnapshotsReplaceOnlyRegularFiles) {
  std::filesystem::remove_all("fifo_snaps");
  std::filesystem::create_directory("fifo_snaps");
  ASSERT_EQ(::mkfifo("fifo_snaps/0001.txt", 0600), 0);
  std::ofstream("fifo_snaps/0002.txt") << "older run";
  std::ofstream("fifo.keys") << ": <Down> <Esc>\n";
  const std::string cmd =
      "FPK_KEYS=fifo.keys FPK_SNAPSHOT=fifo_snaps timeout 30 " + kDemo + " > fifo.out 2> fifo.err";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << fpk::Slurp("fifo.err");
  EXPECT_EQ(fpk::Slurp("fifo.err"), "snapshot not written: fifo_snaps/0001.txt\n");
  struct stat st {};
  ASSERT_EQ(::lstat("fifo_snaps/0001.txt", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(fpk::Slurp("fifo_snaps/0002.txt").find("Kurve 1"), std::string::npos);  // replaced
  EXPECT_NE(fpk::Slurp("fifo.out").find("kitdemo Ende"), std::string::npos);
}

// True once pid runs the program (exec done) and sleeps in a system call: a signal sent before
// then would reach the test's own fork, not the program waiting for its key script.
bool WaitUntilBlocked(pid_t pid, const std::string& program) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 1000; ++i) {
    std::error_code ec;
    const bool execd = std::filesystem::equivalent(std::filesystem::read_symlink(proc + "/exe", ec), program, ec);
    std::ifstream status(proc + "/status");
    std::string line;
    bool sleeping = false;
    while (std::getline(status, line))
      if (line.rfind("State:", 0) == 0) sleeping = line.find('S', 6) != std::string::npos;
    if (execd && sleeping) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A key script that waits (a FIFO nobody writes into) is no reason to outlive a SIGTERM.
TEST(KitdemoScripted, ASignalEndsTheWaitForAKeyScript) {
  ASSERT_EQ(::mkfifo("wait.keys", 0600), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("FPK_KEYS", "wait.keys", 1);
    ::execl(kDemo.c_str(), kDemo.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_TRUE(WaitUntilBlocked(pid, kDemo)) << "never waited for the key script";
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_EQ(done, pid) << "still waiting after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

}  // namespace
}  // namespace kit
