/*
 * Checks decsum on small decay files made on the spot, in two ways. Most tests call RunDecsum
 * within the test process through Decsum and compare the exit code, both streams and the decays
 * read back. Tests that need a size limit, a time limit, real signals or two runs at once start
 * the built program as a separate process. The files lie in the current directory under fixed
 * names, so a test removes old outputs first: decsum appends to a file that exists.
 */
#include "tools/decsum/decsum.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/dectest_util.h"
#include "kit/stop.h"
#include "testsupport/tmuxrun.h"

namespace decsum {
namespace {

using common::ChannelLayout;
using common::DecayRecord;
using common::testing::DecayText;
using common::testing::Messages;
using common::testing::MakeDecay;
using common::testing::ReadAll;
using common::testing::ReadText;

struct Run {
  int code;
  std::string out, err;
};

Run Decsum(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = RunDecsum(args, out, err);
  return {code, out.str(), err.str()};
}

// The raw channel count has to be set first, because the channel bounds are computed from it.
ChannelLayout Layout(int raw) {
  ChannelLayout l;
  l.rawChannels = static_cast<int16_t>(raw);
  common::ComputeChannelLayout(l);
  return l;
}

// An input file with decays of the given MR numbers (and sweeps) on disk 4.
void MakeInput(const std::string& path, const std::vector<std::pair<int16_t, int16_t>>& mrSweeps, int raw = 4096) {
  // Without this the writer would append to the file of an earlier run, and the MR numbers would
  // appear twice.
  std::filesystem::remove(path);
  common::DecWriter dec;
  // A failed ASSERT in a helper leaves the helper, not the calling test, which then goes on with
  // an incomplete file.
  ASSERT_TRUE(dec.Open(path, static_cast<int16_t>(raw)));
  for (auto [mr, sweeps] : mrSweeps) {
    auto r = MakeDecay(dec.layout(), 4, mr, sweeps);
    // Differing conditions let a test tell from the sum which decay its metadata came from.
    r.pZelle = 50.0f + mr;  // each decay's own conditions
    r.bgRate = 100.0f * mr;
    ASSERT_TRUE(dec.Write(r, true));
  }
}

TEST(Decsum, UsageWithFewerThanFourArguments) {
  const std::string usage =
      "Addiert Decays (und nimmt als Metadaten die ersten) aus einem *.dec-File.\r\n"
      "1. Parameter: Input-Datei (mit '.dec'),\r\n"
      "2. und 3. Parameter: Teilbereich (MR */von, */bis),\r\n"
      "4. Parameter: Output-Datei (mit Extension, neue Datei oder Append an bestehende)\n";
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"a.dec", "1", "2"}}) {
    auto r = Decsum(args);
    // Too few arguments count as a request for help, not as an error: exit code 0, and the text
    // goes to standard output.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Decsum, AddsRangeSweepWeightedKeepingFirstDecaysConditions) {
  MakeInput("in.dec", {{5, 20}, {6, 20}, {7, 10}, {8, 30}});
  std::filesystem::remove("out.dec");
  auto r = Decsum({"in.dec", "6", "7", "out.dec"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // in[0] is MR 5, so the range 6 to 7 is in[1] with 20 sweeps and in[2] with 10. Their neighbours
  // 5 and 8 must leave no trace in the sum.
  auto in = ReadAll("in.dec");
  auto out = ReadAll("out.dec");
  ASSERT_EQ(out.size(), 1u);
  const DecayRecord& s = out[0];
  EXPECT_EQ(s.diskNr, 4);
  EXPECT_EQ(s.mrNr, 6);
  EXPECT_EQ(s.sweeps, 30);
  EXPECT_EQ(s.pZelle, in[1].pZelle);
  EXPECT_EQ(s.startTime, in[1].startTime);
  EXPECT_EQ(s.nameReakt, in[1].nameReakt);
  // background (20 * 600 + 10 * 700) / 30, written as a whole number
  EXPECT_EQ(s.bgRate, 633);
  auto l = Layout(4096);
  for (std::size_t i = l.firstChan; i <= l.lastChan; ++i) {
    const double total = 20.0 * in[1].signal[i] + 10.0 * in[2].signal[i];
    // The values have passed through float and the text of the file, so equality cannot be exact.
    // The absolute part of the tolerance covers totals near zero.
    EXPECT_NEAR(30.0 * s.signal[i], total, 1e-6 * std::abs(total) + 1e-3) << i;
  }
}

TEST(Decsum, BackgroundIsSweepWeightedMean) {
  // 20 sweeps at 300/s and 10 at 600/s give 400/s.
  std::filesystem::remove("bg.dec");
  {
    // The braces end the writer's life before decsum reads the file.
    common::DecWriter dec;
    ASSERT_TRUE(dec.Open("bg.dec", 4096));
    auto a = MakeDecay(dec.layout(), 1, 3, 20);
    auto b = MakeDecay(dec.layout(), 1, 4, 10);
    a.bgRate = 300;
    b.bgRate = 600;
    ASSERT_TRUE(dec.Write(a, true));
    ASSERT_TRUE(dec.Write(b, true));
  }
  std::filesystem::remove("bgsum.dec");
  ASSERT_EQ(Decsum({"bg.dec", "3", "4", "bgsum.dec"}).code, 0);
  EXPECT_EQ(ReadAll("bgsum.dec").at(0).bgRate, 400);
}

TEST(Decsum, FirstSelectedAtOrBeyondToIsWrittenAlone) {
  MakeInput("one.dec", {{5, 20}, {6, 20}, {7, 10}});
  auto l = Layout(4096);
  // An upper bound below the lower one is no error: 6 already reaches 2, so the adding loop is not
  // entered, just as for 6 to 6.
  for (auto args : {std::vector<std::string>{"one.dec", "6", "6", "alone.dec"},
                    std::vector<std::string>{"one.dec", "6", "2", "alone.dec"}}) {
    std::filesystem::remove("alone.dec");
    ASSERT_EQ(Decsum(args).code, 0);
    auto in = ReadAll("one.dec");
    auto out = ReadAll("alone.dec");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(DecayText(l, out[0]), DecayText(l, in[1]));
  }
}

TEST(Decsum, CreatesOutputWithHeaderOrAppends) {
  MakeInput("src.dec", {{1, 20}, {2, 20}});
  std::filesystem::remove("acc.dec");
  ASSERT_EQ(Decsum({"src.dec", "1", "1", "acc.dec"}).code, 0);
  auto first = ReadText("acc.dec");
  EXPECT_EQ(first.rfind("ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n    4    1\r\n", 0), 0u);
  ASSERT_EQ(Decsum({"src.dec", "2", "2", "acc.dec"}).code, 0);
  auto both = ReadText("acc.dec");
  // The earlier bytes must be the unchanged start of the file, which shows that the second run
  // appended and did not rewrite it.
  EXPECT_EQ(both.substr(0, first.size()), first);
  auto out = ReadAll("acc.dec");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].mrNr, 2);
}

// A file of another layout gives an output whose header declares that layout.
TEST(Decsum, OutputHeaderDeclaresInputRawChannels) {
  MakeInput("small.dec", {{1, 20}, {2, 20}}, 100);
  std::filesystem::remove("smallsum.dec");
  ASSERT_EQ(Decsum({"small.dec", "1", "2", "smallsum.dec"}).code, 0);
  EXPECT_EQ(ReadText("smallsum.dec").rfind("ANFANG DER UEBERTRAGUNG\r\n18  100 6\r\n", 0), 0u);
  auto out = ReadAll("smallsum.dec");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].sweeps, 40);
}

// A sum of another layout is never appended to an existing output: it would hide its decays.
TEST(Decsum, OutputOfAnotherLayoutIsLeftAlone) {
  MakeInput("wide.dec", {{1, 20}});
  MakeInput("narrow.dec", {{1, 20}}, 100);
  const std::string before = ReadText("wide.dec");
  const auto r = Decsum({"narrow.dec", "1", "1", "wide.dec"});
  EXPECT_EQ(r.code, 1);
  // Only the start is compared, which must name the output file as the cause and not the input.
  EXPECT_EQ(r.err.rfind("decsum: wide.dec: ", 0), 0u) << r.err;
  EXPECT_EQ(ReadText("wide.dec"), before);
}

TEST(Decsum, ProblemsGiveOneLineAndWriteNothing) {
  // The sweeps are chosen for the overflow case: 20 + 20000 still fits 16 bits, while 20000 more
  // makes 40020, so the refusal names decay 7.
  MakeInput("p.dec", {{5, 20}, {6, 20000}, {7, 20000}, {8, 20}});
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // decsum reads it.
  std::ofstream("notdec.txt") << "hello\r\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {{"missing.dec", "1", "2", "po.dec"}, 1, "decsum: Input-Datei missing.dec nicht gefunden\n"},
      {{"notdec.txt", "1", "2", "po.dec"}, 1, "decsum: notdec.txt ist kein lesbares Decay-File\n"},
      {{"p.dec", "9", "12", "po.dec"}, 1, "decsum: kein Decay mit MR-Nummer ab 9 in p.dec\n"},
      {{"p.dec", "8", "12", "po.dec"}, 1, "decsum: p.dec endet vor einem Decay mit MR-Nummer ab 12\n"},
      {{"p.dec", "5", "7", "po.dec"}, 1, "decsum: Summe der Sweeps ueber 32767 bei Decay 4/7\n"},
      {{"p.dec", "x", "7", "po.dec"}, 1, "decsum: MR-Bereich 'x' '7' ist nicht ganzzahlig (-32768..32767)\n"},
      {{"p.dec", "5", "7.5", "po.dec"}, 1, "decsum: MR-Bereich '5' '7.5' ist nicht ganzzahlig (-32768..32767)\n"},
      {{"p.dec", "5", "40000", "po.dec"}, 1, "decsum: MR-Bereich '5' '40000' ist nicht ganzzahlig (-32768..32767)\n"},
      {{"p.dec", "", "7", "po.dec"}, 1, "decsum: MR-Bereich '' '7' ist nicht ganzzahlig (-32768..32767)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Removed before each case, so that a file left by one case is not blamed on the next.
    std::filesystem::remove("po.dec");
    auto r = Decsum(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1] << " " << c.args[2];
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists("po.dec")) << c.err;
  }
  // The reader's own format message goes to standard output.
  std::ofstream("notdec.txt") << "ANFANG DER UEBERTRAGUNG\r\n22 4096 6\r\n\r\n";
  EXPECT_EQ(Decsum({"notdec.txt", "1", "2", "po.dec"}).out, "falsches Format: lines per Record\n");
}

// Runs the program with stderr to err.txt, optionally under a file-size limit; its exit code,
// or 128 + the signal that ended it.
int RunProgram(const std::vector<std::string>& args, rlim_t fileLimit = RLIM_INFINITY) {
  const std::string bin = std::string(FPK_BIN_DIR) + "/decsum";
  pid_t pid = fork();
  if (pid == 0) {
    const rlimit lim{fileLimit, fileLimit};
    // Set in the child, so the test process itself keeps its limits; the limit survives execv and
    // applies to the program.
    setrlimit(RLIMIT_FSIZE, &lim);
    // 99 and 98 mark a failed preparation or start, which keeps them apart from decsum's own
    // codes. _exit leaves without running the exit handlers and flushing the buffers copied from
    // the test process.
    if (!freopen("err.txt", "w", stderr)) _exit(99);
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A pending alarm also survives execv. A hanging run therefore comes back as 128 + SIGALRM
    // instead of blocking waitpid for good.
    alarm(20);  // a run that hangs ends as SIGALRM
    execv(bin.c_str(), argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file-size limit is a failed write: reported, exit code 1, and the output keeps only what
// was in it before.
TEST(Decsum, FileSizeLimitIsAFailedWriteAndCutBack) {
  MakeInput("lim.dec", {{1, 20}, {2, 20}});
  std::filesystem::remove("limout.dec");
  ASSERT_EQ(Decsum({"lim.dec", "1", "1", "limout.dec"}).code, 0);
  const std::string before = ReadText("limout.dec");
  const auto limit = static_cast<rlim_t>(before.size() + 100);  // inside the next decay
  // Exceeding the limit raises SIGXFSZ, which by default ends a process. Exit code 1 with the
  // message below shows that the program got the write error instead and could restore the file.
  EXPECT_EQ(RunProgram({"lim.dec", "2", "2", "limout.dec"}, limit), 1);
  EXPECT_EQ(ReadText("limout.dec"), before);
  const std::string err = ReadText("err.txt");
  EXPECT_NE(err.find("decsum: limout.dec: Decay 4/2 nicht geschrieben: limout.dec: write: File too large"),
            std::string::npos)
      << err;
}

// Two runs that create the same new file at the same time both end with their decay in it.
TEST(Decsum, TwoRunsCreatingOneFileKeepBothDecays) {
  MakeInput("race.dec", {{1, 20}, {2, 30}});
  const std::string bin = std::string(FPK_BIN_DIR) + "/decsum";
  // Which run creates the file depends on timing, so the race is repeated, each time with the file
  // removed.
  for (int round = 0; round < 20; ++round) {
    std::filesystem::remove("raced.dec");
    pid_t pids[2];
    for (int k = 0; k < 2; ++k) {
      // Equal bounds make each run write exactly one decay, MR 1 or MR 2.
      const std::string mr = std::to_string(k + 1);
      pids[k] = fork();
      if (pids[k] == 0) {
        execl(bin.c_str(), bin.c_str(), "race.dec", mr.c_str(), mr.c_str(), "raced.dec", nullptr);
        _exit(98);
      }
    }
    int ok = 0;
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      ok += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    Messages msgs;
    auto back = ReadAll("raced.dec", &msgs);
    // Compared with the number of successful runs first: a decay lost although its run reported
    // success shows up here together with the reader's messages.
    ASSERT_EQ(static_cast<int>(back.size()), ok) << "round " << round << "\n" << msgs.all();
    ASSERT_EQ(ok, 2) << "round " << round;
    // The order in the file is open, so the sum of sweeps is checked: 20 + 30 = 50, whereas the
    // same decay twice would give 40 or 60.
    EXPECT_EQ(back[0].sweeps + back[1].sweeps, 50);
  }
}

// Only regular files are read, and an output that is none is refused untouched; "nicht gefunden"
// only for a file that does not exist.
TEST(Decsum, FilesThatAreNoRegularFiles) {
  namespace fs = std::filesystem;
  MakeInput("ok.dec", {{1, 20}});
  // mkfifo fails if the name exists, so the folder of an earlier run has to go first.
  fs::remove_all("odd");
  fs::create_directories("odd/dir");
  ASSERT_EQ(mkfifo("odd/fifo", 0600), 0);
  fs::create_symlink("/dev/null", "odd/null");  // never a device itself: an old writer would replace it
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"odd/fifo", "1", "1", "x.dec"}, "decsum: odd/fifo: not a regular file\n"},
      {{"/dev/zero", "1", "1", "x.dec"}, "decsum: /dev/zero: not a regular file\n"},
      {{"odd/dir", "1", "1", "x.dec"}, "decsum: odd/dir: not a regular file\n"},
      {{"odd/none.dec", "1", "1", "x.dec"}, "decsum: Input-Datei odd/none.dec nicht gefunden\n"},
      {{"ok.dec", "1", "1", "odd/fifo"}, "decsum: odd/fifo: not a regular file, nichts angehaengt\n"},
      {{"ok.dec", "1", "1", "odd/null"}, "decsum: odd/null: not a regular file, nichts angehaengt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Run as a separate process because opening a FIFO without a partner can block, and /dev/zero
    // has no end; the alarm in RunProgram limits both.
    EXPECT_EQ(RunProgram(c.args), 1) << c.err;
    EXPECT_EQ(ReadText("err.txt"), c.err);
  }
  // The refused outputs must still be what they were, not replaced by regular files.
  EXPECT_TRUE(fs::is_fifo("odd/fifo"));
  EXPECT_TRUE(fs::is_symlink("odd/null"));
  EXPECT_FALSE(fs::exists("x.dec"));
}

TEST(Decsum, ProgramPrintsUsageAndExitsZero) {
  const std::string bin = std::string(FPK_BIN_DIR) + "/decsum";
  // system returns a wait status, not the exit code itself; 0 means that the program ended
  // normally with 0, while the failing run below is checked merely for not being 0.
  EXPECT_EQ(std::system((bin + " > usage.txt").c_str()), 0);
  EXPECT_EQ(ReadText("usage.txt").rfind("Addiert Decays", 0), 0u);
  EXPECT_NE(std::system((bin + " missing.dec 1 2 x.dec 2> err.txt").c_str()), 0);
}

// A request to stop before the write begins leaves the output alone; SIGINT, SIGTERM and SIGHUP
// all end the program cleanly with 128 + the signal.
TEST(Decsum, ASignalBeforeTheWriteWritesNothing) {
  MakeInput("sig.dec", {{1, 20}, {2, 20}});
  const std::string bin = std::string(FPK_BIN_DIR) + "/decsum";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::filesystem::remove("sigsum.dec");
    // The expected codes are 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(kit::runWithSignalPending({bin, "sig.dec", "1", "2", "sigsum.dec"}, sig, "sig.out", "sig.err"), 128 + sig);
    EXPECT_FALSE(std::filesystem::exists("sigsum.dec")) << sig;
    EXPECT_EQ(ReadText("sig.err"), "decsum: abgebrochen (Signal " + std::to_string(sig) + "), nichts geschrieben\n");
  }
  // In-process, the same request between the decays read.
  kit::requestStop(SIGTERM);
  const auto r = Decsum({"sig.dec", "1", "2", "sigsum.dec"});
  // The request is held for the whole process; left standing, it would stop later calls of Decsum
  // in this process too.
  kit::clearStop();
  EXPECT_EQ(r.code, 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists("sigsum.dec"));
}

}  // namespace
}  // namespace decsum
