#include "kit/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/console.h"
#include "kit/prompts.h"
#include "kit/stop.h"
#include "testsupport/scopedenv.h"
#include "testsupport/test_writer.h"
#include "testsupport/textfiles.h"

namespace kit {
namespace {
namespace fs = std::filesystem;

TEST(Session, SnapshotsAtEachWaitOncePerLineAndAtExit) {
  fs::remove_all("snaps");
  fs::create_directory("snaps");
  Session s("12\n: <Enter>\n");
  std::vector<std::string> written;  // the kit writes no file itself: each goes to the writer
  s.setSnapshotDir("snaps", true, [&written](const std::string& path, std::string_view bytes, std::string* reason) {
    written.push_back(path);
    return plainFileWriter(path, bytes, reason);
  });
  s.screen.write("Zahl ? ");
  readLine(s.screen, s.keys(), 20);  // one snapshot for the whole answer line
  s.screen.put(3, 1, "ok", 0x1E);
  s.keys().readKey();
  s.keys().readKey();  // nothing changed on screen: no new snapshot (an injected Esc)
  s.snapshot(true);
  EXPECT_EQ(s.snapshotCount(), 3);
  EXPECT_EQ(fpk::Slurp("snaps/0001.txt").substr(0, 8), "Zahl ?\n\n");
  EXPECT_EQ(fpk::Slurp("snaps/0002.txt").substr(0, 10), "Zahl ? 12\n");
  EXPECT_TRUE(fs::exists("snaps/0003-exit.txt"));
  std::string attrs = fpk::Slurp("snaps/0002.attr");
  EXPECT_EQ(attrs.substr(2 * 161, 4), "1E1E");  // row 3: two hex digits per cell
  EXPECT_EQ(s.keys().injectedEscs(), 1);
  EXPECT_EQ(written, (std::vector<std::string>{"snaps/0001.txt", "snaps/0001.attr", "snaps/0002.txt", "snaps/0002.attr",
                                               "snaps/0003-exit.txt", "snaps/0003-exit.attr"}));
}

// A writer that fails (or none): the snapshot is said to be missing once, the run goes on.
TEST(Session, SnapshotsTheWriterRefusesAreReportedOnce) {
  for (const bool none : {false, true}) {
    SCOPED_TRACE(none ? "no writer" : "failing writer");
    fs::remove_all("snaps");
    Session s;
    int calls = 0;
    FileWriter refuse = [&calls](const std::string&, std::string_view, std::string* reason) {
      ++calls;
      *reason = "disk full";
      return false;
    };
    s.setSnapshotDir("snaps", false, none ? FileWriter{} : refuse);
    s.screen.write("a");
    s.snapshot();
    s.screen.write("b");
    s.snapshot(true);
    EXPECT_EQ(s.snapshotCount(), 2);
    EXPECT_EQ(calls, none ? 0 : 2);
    EXPECT_EQ(s.errorLines(), std::vector<std::string>{"snapshot not written: snaps/0001.txt"});
    EXPECT_TRUE(fs::is_empty("snaps"));
  }
}

TEST(Session, ExitHandlersRunInReverseOrderOnce) {
  Session s;
  std::string order;
  s.atExit([&] { order += "a"; });
  s.atExit([&] { order += "b"; });
  s.runExitHandlers();
  s.runExitHandlers();
  EXPECT_EQ(order, "ba");
}

TEST(Session, FakeClockAndRecordingShell) {
  Session s;
  ASSERT_NE(s.fakeClock(), nullptr);
  s.clock().sleepMs(61000);
  EXPECT_EQ(s.clock().nowMs(), 61000);
  EXPECT_EQ(s.clock().localTime().minute, 8);
  EXPECT_EQ(s.shell().run("dir"), 0);
  EXPECT_EQ(s.recordingShell()->commands, std::vector<std::string>{"dir"});
}

// Error lines reported during a run reach standard error only after the run, behind its last
// screen, and before the message of a run that failed.
TEST(Session, ReportedErrorLinesFollowTheRun) {
  std::ofstream("keys.txt") << "\n";
  fpk::ScopedEnv keys("FPK_KEYS", "keys.txt");
  fpk::ScopedEnv snaps("FPK_SNAPSHOT", nullptr);
  fpk::ScopedEnv clock("FPK_CLOCK", "fake");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int rc = runProgram([&](Session& s) {
    s.screen.write("Hallo");
    s.reportError("Laufzeitfehler: a.txt: kein Platz");
    s.reportError("zweite Zeile");
    throw std::runtime_error("kaputt");
    return 0;
  }, plainFileWriter);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out.substr(0, 5), "Hallo");
  EXPECT_EQ(err, "Laufzeitfehler: a.txt: kein Platz\nzweite Zeile\nkaputt\n");
}

// A key script or snapshot folder that cannot be used ends the run before it starts, with a
// message and exit code 2; a script is read up to 1 MiB.
TEST(Session, UnusableKeyScriptsAndSnapshotFoldersAreReported) {
  std::ofstream("keys.txt") << "\n";
  std::ofstream("plain.txt") << "x";
  fs::create_directories("a_folder");
  {
    std::ofstream big("big.keys");
    for (int i = 0; i < 70000; ++i) big << "1234567890123456\n";
  }
  struct Case {
    const char* keys;
    const char* snapshot;
    const char* message;
  };
  const Case cases[] = {
      {"/dev/zero", nullptr, "key script /dev/zero is larger than 1 MiB\n"},
      {"big.keys", nullptr, "key script big.keys is larger than 1 MiB\n"},
      {"a_folder", nullptr, "key script a_folder is a folder\n"},
      {"missing.keys", nullptr, "cannot read key script missing.keys\n"},
      {"keys.txt", "plain.txt", "cannot use snapshot folder plain.txt: Not a directory\n"},
      {"keys.txt", "plain.txt/snaps", "cannot use snapshot folder plain.txt/snaps: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keys " << c.keys);
    fpk::ScopedEnv keys("FPK_KEYS", c.keys);
    fpk::ScopedEnv snaps("FPK_SNAPSHOT", c.snapshot);
    ::testing::internal::CaptureStderr();
    bool ran = false;
    const int rc = runProgram([&](Session&) {
      ran = true;
      return 0;
    }, plainFileWriter);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.keys;
    EXPECT_EQ(rc, 2) << c.keys;
    EXPECT_FALSE(ran) << c.keys;
  }
  // A folder that goes away during the run: said once after it, the run goes on.
  fpk::ScopedEnv keys("FPK_KEYS", "keys.txt");
  fpk::ScopedEnv snaps("FPK_SNAPSHOT", "gone");
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int rc = runProgram([&](Session& s) {
    fs::remove_all("gone");
    s.screen.write("a");
    s.keys().readKey();
    s.screen.write("b");
    s.keys().readKey();
    return 0;
  }, plainFileWriter);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "snapshot not written: gone/0001.txt\n");
  EXPECT_EQ(rc, 0);
}

TEST(Session, MalformedScriptIsRefused) { EXPECT_THROW(Session(": <Nope>"), std::invalid_argument); }

TEST(Shell, RunsTheCommandLineThroughTheUserShell) {
  fpk::ScopedEnv shell("SHELL", "/bin/sh");
  int suspended = 0, resumed = 0;
  FakeClock clock;
  RealShell sh(clock, [&] { ++suspended; }, [&] { ++resumed; });
  EXPECT_EQ(sh.run("exit 3"), 3);
  EXPECT_EQ(sh.run("echo hi > shell_out.txt"), 0);
  EXPECT_EQ(fpk::Slurp("shell_out.txt"), "hi\n");
  // A command ended by a signal did run: its status names the signal, not a failed start.
  const int killed = sh.run("kill -TERM $$");
  EXPECT_EQ(shellSignal(killed), SIGTERM);
  EXPECT_NE(killed, kShellNotStarted);
  EXPECT_EQ(shellSignal(3), 0);
  EXPECT_EQ(shellSignal(kShellNotStarted), 0);
  EXPECT_EQ(suspended, 3);
  EXPECT_EQ(resumed, 3);
  shell.Set("");
  EXPECT_EQ(userShell(), "/bin/sh");
}

// The pause that keeps a command's output in sight passes on the program's clock: a fake one
// moves on by it and nothing sleeps. After a stop request there is no pause.
TEST(Shell, ThePauseAfterACommandPassesOnTheClock) {
  fpk::ScopedEnv shell("SHELL", "/bin/sh");
  catchStopSignals();
  FakeClock clock;
  int suspended = 0, resumed = 0;
  RealShell sh(clock, [&] { ++suspended; }, [&] { ++resumed; });
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sh.runHeld("exit 2", "banner", "", 3600, {}), 2);
  EXPECT_EQ(clock.nowMs(), 3600);
  EXPECT_EQ(sh.runHeld("kill -INT $PPID; exit 0", "", "", 3600, {}), 0);
  EXPECT_EQ(clock.nowMs(), 3600);
  EXPECT_EQ(stopSignal(), SIGINT);
  clearStop();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "banner\n");
  EXPECT_EQ(suspended, 2);
  EXPECT_EQ(resumed, 2);
}

TEST(Shell, StopRequestsDuringACommandReachItsProcessGroupOrWaitForIt) {
  fpk::ScopedEnv shell("SHELL", "/bin/sh");
  catchStopSignals();
  FakeClock clock;
  RealShell sh(clock);
  // The command signals this program ($PPID of its shell) as an operator would from outside.
  const struct {
    const char* what;
    const char* command;
    int status;  // of the command
    int stop;    // the request the program keeps
  } cases[] = {
      {"SIGTERM ends the command's group", "kill -TERM $PPID; sleep 100 & wait", shellSignalStatus(SIGTERM), SIGTERM},
      {"SIGHUP ends the command's group", "kill -HUP $PPID; sleep 100; exit 0", shellSignalStatus(SIGHUP), SIGHUP},
      {"a command that ignores SIGTERM is killed", "trap '' TERM; kill -TERM $PPID; sleep 100", shellSignalStatus(SIGKILL),
       SIGTERM},
      {"SIGINT waits for the command and is kept", "kill -INT $PPID; sleep 0.2; exit 4", 4, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sh.run(c.command), c.status) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.what;
    EXPECT_EQ(stopSignal(), c.stop) << c.what;
    clearStop();
  }
}

}  // namespace
}  // namespace kit
