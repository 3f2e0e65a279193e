#include "decayfit/core/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/decfile.h"
#include "testsupport/decaysim.h"
#include "decayfit/model/fitresult.h"
#include "testsupport/textfiles.h"

namespace decayfit {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

using fpk::Slurp;

int Batch(const std::vector<std::string>& args, std::string& out, std::string& err) {
  BatchOptions o;
  EXPECT_EQ(ParseBatchArgs(args, o), "");
  std::ostringstream os, es;
  int code = RunBatch(o, os, es);
  out = os.str();
  err = es.str();
  return code;
}

TEST(Batch, ConvergesOnEverySimulatedDecay) {
  common::sim::WriteSimulatedFile("sim20.dec", common::sim::OneExponential(), 20);
  std::string out, err;
  ASSERT_EQ(Batch({"--batch", "sim20.dec"}, out, err), 0) << out << err;
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0].substr(0, 6), "   1/1");
  EXPECT_EQ(lines[19].substr(0, 6), "  1/20");
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find('\r'), std::string::npos);
    EXPECT_NE(l.find("  1..61"), std::string::npos) << l;  // default window: all bins
  }
  EXPECT_EQ(err, "");

  ASSERT_EQ(Batch({"--batch", "sim20.dec", "--mr", "5-7"}, out, err), 0);
  lines = Lines(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 6), "   1/5");
}

TEST(Batch, FailedFitsGiveTheMessageAndExitCodeOne) {
  common::sim::WriteSimulatedFile("sim3.dec", common::sim::OneExponential(), 3);
  std::string out, err;
  // A start rate of 0 with a non-zero amplitude cannot be evaluated.
  ASSERT_EQ(Batch({"--batch", "sim3.dec", "--start", "150000,0,0,10,0,3,0"}, out, err), 1);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"   1/1: schlechte Startwerte oder falsche Freigaben",
                                                  "   1/2: schlechte Startwerte oder falsche Freigaben",
                                                  "   1/3: schlechte Startwerte oder falsche Freigaben"}));
  // A window of one bin is no fit.
  ASSERT_EQ(Batch({"--batch", "sim3.dec", "--mr", "1", "--window", "2,2.5"}, out, err), 1);
  EXPECT_EQ(out, std::string("   1/1: ") + kMsgNoWindow + "\n");
  ASSERT_EQ(Batch({"--batch", "missing.dec"}, out, err), 2);
  EXPECT_NE(err, "");
}

TEST(Batch, SaveWritesProtocolCorrectedDecaysAndTables) {
  common::sim::WriteSimulatedFile("save.dec", common::sim::OneExponential(), 4);
  for (const char* f : {"save.eft", "save.upd", "wahn.txt", "tpl.txt"}) std::remove(f);
  std::string out, err;
  ASSERT_EQ(Batch({"--batch", "save.dec", "--save"}, out, err), 0) << err;
  std::vector<std::string> results = Lines(out);
  std::string prot = Slurp("save.eft");
  EXPECT_NE(prot.find("\r\nnew session, "), std::string::npos);
  EXPECT_NE(prot.find("lesen aus save.dec\r\nugnd-korrigiert schreiben nach save.upd\r\n"), std::string::npos);
  for (const std::string& r : results) EXPECT_NE(prot.find(r + "\r\n"), std::string::npos) << r;
  EXPECT_EQ(Lines(Slurp("wahn.txt")).size(), 4u);
  EXPECT_EQ(Lines(Slurp("tpl.txt")).size(), 4u);

  // The corrected decays carry the fitted background in bgRate and fit to a background of 0.
  common::DecReader upd;
  upd.Open("save.upd");
  common::DecayRecord rec;
  int n = 0;
  while (upd.isOpen() && upd.Read(rec)) {
    ++n;
    EXPECT_NE(rec.bgRate, 2000.0f);
    EXPECT_EQ(rec.startTime, 0.0f);
  }
  EXPECT_EQ(n, 4);
  ASSERT_EQ(Batch({"--batch", "save.upd", "--free", "I1,w1"}, out, err), 0);
}

// The real program with stdout and stderr to out.txt and err.txt, under a file-size limit;
// its exit code, or 128 + the signal that ended it.
int RunProgram(const std::vector<std::string>& args, rlim_t fileLimit = RLIM_INFINITY) {
  const std::string bin = std::string(FPK_BIN_DIR) + "/decayfit";
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(99);
    const rlimit lim{fileLimit, fileLimit};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(30);  // a run that never ends is stopped
    execv(bin.c_str(), argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Results are never written into the file being read, whatever name or link leads to it.
TEST(Batch, SaveRefusesResultFilesThatAreTheInput) {
  namespace fs = std::filesystem;
  for (const char* f : {"wahn.txt", "tpl.txt", "link.dec", "hard.dec"}) fs::remove(f);
  common::sim::WriteSimulatedFile("in.dec", common::sim::OneExponential(), 3);
  const std::string before = Slurp("in.dec");
  fs::create_symlink("in.dec", "link.dec");
  fs::create_hard_link("in.dec", "hard.dec");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--prot", "in.dec"}, "decayfit: --prot in.dec is the input file\n"},
      {{"--prot", "./link.dec"}, "decayfit: --prot ./link.dec is the input file\n"},
      {{"--upd", "hard.dec"}, "decayfit: --upd hard.dec is the input file\n"},
      {{"--upd", "in.dec"}, "decayfit: --upd in.dec is the input file\n"},
      {{"--prot", "same.txt", "--upd", "same.txt"}, "decayfit: --prot and --upd name the same file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--batch", "in.dec", "--save"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunProgram(args), 2) << c.err;
    EXPECT_EQ(Slurp("err.txt"), c.err);
    EXPECT_EQ(Slurp("out.txt"), "");
    EXPECT_EQ(Slurp("in.dec"), before);
    for (const char* f : {"in.eft", "in.upd", "same.txt", "wahn.txt", "tpl.txt"}) EXPECT_FALSE(fs::exists(f)) << f;
  }
  // An input named like a result table.
  fs::copy_file("in.dec", "wahn.txt");
  std::string out, err;
  EXPECT_EQ(Batch({"--batch", "wahn.txt", "--save"}, out, err), 2);
  EXPECT_EQ(err, "decayfit: wahn.txt is the input file\n");
  EXPECT_EQ(Slurp("wahn.txt"), before);
}

// A corrected decay or a result that cannot be written stops the run with exit code 2; the
// lines of the fits done so far are printed, and no file keeps half a text.
TEST(Batch, SaveStopsWithExitCodeTwoWhenAResultCannotBeWritten) {
  namespace fs = std::filesystem;
  common::sim::WriteSimulatedFile("run.dec", common::sim::OneExponential(), 3);
  common::sim::WriteSimulatedFile("big.upd", common::sim::OneExponential(), 200);
  const std::string filler(400000, 'x');  // larger than every other file of the run
  ASSERT_EQ(::mkfifo("fifo.upd", 0600), 0);
  struct Case {
    const char* what;
    std::string full;  // the file that reaches the limit, filled beforehand
    std::string fill;
    std::vector<std::string> args;
    std::size_t lines;  // result lines printed
    const char* err;    // part of the error output
  } cases[] = {
      {"upd not a decay file", "text.upd", "hello\r\n", {"--upd", "text.upd"}, 0,
       "text.upd: kein Decay-File mit 23 Zeilen pro Decay und 4096 Kanaelen, nichts angehaengt\n"},
      {"upd a FIFO", "", "", {"--upd", "fifo.upd"}, 0, "fifo.upd: not a regular file, nichts angehaengt\n"},
      {"upd full", "big.upd", "", {"--upd", "big.upd"}, 1, "big.upd: Decay 1/1 nicht geschrieben: big.upd: write: File too large"},
      {"wahn.txt full", "wahn.txt", filler, {}, 1, "decayfit: wahn.txt: write: File too large"},
      {"protocol full", "run.eft", filler, {}, 0, "decayfit: run.eft: write: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"run.eft", "run.upd", "wahn.txt", "tpl.txt", "text.upd"}) fs::remove(f);
    if (!c.fill.empty()) std::ofstream(c.full, std::ios::binary) << c.fill;
    const std::string before = c.full.empty() ? "" : Slurp(c.full);
    std::vector<std::string> args = {"--batch", "run.dec", "--save"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const rlim_t limit = c.full.empty() || c.fill == "hello\r\n" ? RLIM_INFINITY : before.size() + 50;
    EXPECT_EQ(RunProgram(args, limit), 2) << c.what;
    EXPECT_EQ(Lines(Slurp("out.txt")).size(), c.lines) << c.what << "\n" << Slurp("out.txt");
    EXPECT_NE(Slurp("err.txt").find(c.err), std::string::npos) << c.what << "\n" << Slurp("err.txt");
    if (!c.full.empty()) {
      EXPECT_EQ(Slurp(c.full), before) << c.what;
    }
  }
  EXPECT_TRUE(fs::is_fifo("fifo.upd"));
}

// The CSV table replaces its file at the end of the run, through the file seam: never the input
// or another output of the run, never through a FIFO, and a table that cannot be written is a
// failed run (exit code 2) whose result lines are printed all the same.
TEST(Batch, CsvTableObeysTheFileRules) {
  namespace fs = std::filesystem;
  fs::remove_all("csv");
  fs::create_directories("csv/dir");
  common::sim::WriteSimulatedFile("csv/in.dec", common::sim::OneExponential(), 3);
  const std::string before = Slurp("csv/in.dec");
  fs::create_symlink("in.dec", "csv/link.dec");
  ASSERT_EQ(::mkfifo("csv/fifo", 0600), 0);
  std::ofstream("csv/old.csv") << "old\n";
  fs::create_symlink("old.csv", "csv/tolink.csv");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::size_t lines;  // result lines printed
    const char* err;    // part of the error output; empty: none
  } cases[] = {
      {{"--csv", "csv/in.dec"}, 2, 0, "decayfit: --csv csv/in.dec is the input file\n"},
      {{"--csv", "csv/link.dec"}, 2, 0, "decayfit: --csv csv/link.dec is the input file\n"},
      {{"--save", "--prot", "csv/p.eft", "--csv", "csv/p.eft"}, 2, 0, "decayfit: --csv csv/p.eft is csv/p.eft\n"},
      {{"--save", "--csv", "wahn.txt"}, 2, 0, "decayfit: --csv wahn.txt is wahn.txt\n"},
      {{"--csv", "csv/fifo"}, 2, 3, "decayfit: csv/fifo: not a regular file\n"},
      {{"--csv", "csv/dir"}, 2, 3, "decayfit: csv/dir: not a regular file\n"},
      {{"--csv", "csv/none/t.csv"}, 2, 3, "decayfit: csv/none/"},
      {{"--csv", "csv/tolink.csv"}, 0, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--batch", "csv/in.dec"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunProgram(args), c.code) << c.args.back();
    EXPECT_EQ(Lines(Slurp("out.txt")).size(), c.lines) << c.args.back();
    const std::string err = Slurp("err.txt");
    if (*c.err == 0) EXPECT_EQ(err, "");
    else EXPECT_EQ(err.find(c.err), 0u) << c.args.back() << ": " << err;
    EXPECT_EQ(Slurp("csv/in.dec"), before);
  }
  EXPECT_TRUE(fs::is_fifo("csv/fifo"));
  EXPECT_FALSE(fs::exists("csv/p.eft"));
  // Written through the link: the link stays, its target holds the table.
  EXPECT_TRUE(fs::is_symlink("csv/tolink.csv"));
  EXPECT_EQ(Lines(Slurp("csv/old.csv")).size(), 4u);
  EXPECT_EQ(Slurp("csv/old.csv").substr(0, 10), "file,disk,");
  // A full disk (a file-size limit below the table's size): the old table stays whole.
  const std::string table = Slurp("csv/old.csv");
  EXPECT_EQ(RunProgram({"--batch", "csv/in.dec", "--csv", "csv/old.csv"}, 1000), 2);
  EXPECT_NE(Slurp("err.txt").find("File too large"), std::string::npos) << Slurp("err.txt");
  EXPECT_EQ(Slurp("csv/old.csv"), table);
  EXPECT_EQ(Lines(Slurp("out.txt")).size(), 3u);
}

// Only a regular file is read: a FIFO, a device or a folder is named as none, at once; a
// missing file is said to be missing.
TEST(Batch, InputThatIsNoRegularFileIsRefused) {
  std::filesystem::remove_all("odd");
  std::filesystem::create_directories("odd/dir");
  ASSERT_EQ(::mkfifo("odd/fifo", 0600), 0);
  for (std::string name : {"odd/fifo", "/dev/zero", "odd/dir"}) {
    EXPECT_EQ(RunProgram({"--batch", name}), 2) << name;
    EXPECT_EQ(Slurp("err.txt"), name + ": not a regular file\ndecayfit: no decay in " + name + "\n");
  }
  // "not found" only for a file that does not exist.
  EXPECT_EQ(RunProgram({"--batch", "odd/none.dec"}), 2);
  EXPECT_EQ(Slurp("err.txt"), "decayfit: odd/none.dec not found\n");
}

// A damaged decay ends the run early with exit code 1, after the decays before it.
TEST(Batch, DamagedDecayGivesExitCodeOne) {
  common::sim::WriteSimulatedFile("dmg.dec", common::sim::OneExponential(), 4);
  std::string text = Slurp("dmg.dec");
  const auto p = text.find("\r\n    1    3\r\n");
  ASSERT_NE(p, std::string::npos);
  text.replace(p, 14, "\r\n    1 1003\r\n");
  std::ofstream("dmg.dec", std::ios::binary) << text;
  std::string out, err;
  EXPECT_EQ(Batch({"--batch", "dmg.dec"}, out, err), 1);
  EXPECT_EQ(Lines(out).size(), 2u) << out;
  EXPECT_NE(err.find("Decay-Nummer 1/1003 ausserhalb 0..999"), std::string::npos) << err;
}

}  // namespace
}  // namespace decayfit

namespace decayfit {
namespace {

// What a run gives: exit code, both streams and every file it writes.
struct RunResult {
  int code = 0;
  std::string out, err, files;
  friend bool operator==(const RunResult&, const RunResult&) = default;
};

RunResult RunWithJobs(std::vector<std::string> args, int jobs, int stopAtCall) {
  const char* outputs[] = {"mixed.eft", "mixed.upd", "wahn.txt", "tpl.txt", "mixed.csv"};
  for (const char* f : outputs) std::filesystem::remove(f);
  args.insert(args.end(), {"--jobs", std::to_string(jobs)});
  BatchOptions o;
  EXPECT_EQ(ParseBatchArgs(args, o), "");
  int calls = 0;
  if (stopAtCall > 0) o.stopSignal = [&calls, stopAtCall] { return ++calls == stopAtCall ? 15 : 0; };
  std::ostringstream os, es;
  RunResult r;
  r.code = RunBatch(o, os, es);
  r.out = os.str();
  r.err = es.str();
  for (const char* f : outputs) r.files += std::string(f) + ":\n" + (std::filesystem::exists(f) ? Slurp(f) : "-") + "\n";
  return r;
}

// Whatever the number of threads, a run gives the same bytes in the same order: its lines, its
// messages, every file it writes and its exit code; also when fits fail or have no standard
// errors, when a damaged decay ends the file, and when a signal stops the run.
TEST(Batch, EveryNumberOfJobsGivesTheSameBytes) {
  common::sim::WriteSimulatedFile("mixed.dec", common::sim::OneExponential(), 300);
  std::string text = Slurp("mixed.dec");
  const auto p = text.find("\r\n    1  250\r\n");
  ASSERT_NE(p, std::string::npos);
  text.replace(p, 14, "\r\n    1 1250\r\n");
  std::ofstream("mixed.dec", std::ios::binary) << text;
  const std::vector<std::string> twoExp = {"--batch", "mixed.dec", "--free", "I1,w1,I2,w2,ug", "--start",
                                           "200000,6,20000,600,0,3,0"};
  struct Case {
    std::vector<std::string> extra;
    int stopAtCall;  // 0: no signal
  } cases[] = {
      {{"--save", "--csv", "mixed.csv"}, 0},
      {{"--mr", "20-120"}, 0},
      {{"--save"}, 77},  // stopped before the 77th decay
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = twoExp;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult one = RunWithJobs(args, 1, c.stopAtCall);
    EXPECT_NE(one.out.find(": Schrittweite"), std::string::npos) << "some fits fail";
    EXPECT_NE(one.err.find(kMsgNoErrors), std::string::npos) << "some fits have no standard errors";
    for (int jobs : {3, 16}) EXPECT_EQ(RunWithJobs(args, jobs, c.stopAtCall), one) << jobs << " jobs";
  }
  const RunResult stopped = RunWithJobs(twoExp, 8, 77);
  EXPECT_EQ(stopped.code, 128 + 15);
  EXPECT_EQ(Lines(stopped.out).size(), 76u);
  const RunResult damaged = RunWithJobs(twoExp, 8, 0);
  EXPECT_EQ(damaged.code, 1);
  EXPECT_EQ(Lines(damaged.out).size(), 249u);
}

}  // namespace
}  // namespace decayfit
