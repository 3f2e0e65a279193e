// The five programs answer --help and --version before anything else, and acquire without a
// batch file does nothing.
#include "common/usage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/textfiles.h"

namespace {

struct Ran {
  int code;
  std::string out, err;
};

// The real program, standard input from /dev/null (no terminal: a screen program would take
// it as its key script), output to files; its exit code or 128 + the signal.
Ran RunProgram(const std::string& name, const std::vector<std::string>& args) {
  const std::string bin = std::string(FPK_BIN_DIR) + "/" + name;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "r", stdin) || !freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr))
      _exit(99);
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(30);
    execv(bin.c_str(), argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), fpk::Slurp("out.txt"),
          fpk::Slurp("err.txt")};
}

TEST(Usage, AnswerInfoFindsTheQuestionAnywhere) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> rc;
    std::string out;
  } cases[] = {
      {{}, std::nullopt, ""},
      {{"run.bat"}, std::nullopt, ""},
      {{"--help"}, 0, "USAGE"},
      {{"-h"}, 0, "USAGE"},
      {{"--batch", "x.dec", "--help"}, 0, "USAGE"},
      {{"--version"}, 0, "prog 1.0\n"},
      {{"--version", "--help"}, 0, "USAGE"},  // help wins
      {{"--helpx"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out;
    EXPECT_EQ(common::AnswerInfo(c.args, "prog", "USAGE", out), c.rc) << c.args.size();
    EXPECT_EQ(out.str(), c.out);
  }
}

// Each program: its usage text on --help, its name and version on --version, exit code 0,
// nothing else done (no file written, acquire asks nothing).
TEST(Usage, EveryProgramAnswersHelpAndVersion) {
  const struct {
    const char* name;
    const char* usageStart;
  } programs[] = {
      {"acquire", "usage: acquire BATCHFILE\n"},
      {"decayfit", "usage: decayfit "},
      {"multifit", "usage: multifit "},
      {"decexport", "usage: decexport [DIRECTORY]\n"},
      {"decsum", "Addiert Decays"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    Ran r = RunProgram(p.name, {"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.starts_with(p.usageStart)) << r.out;
    if (std::string_view(p.name) != "decsum") {  // decsum's text is its own short German one
      EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err, "");
    r = RunProgram(p.name, {"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string(p.name) + " " + common::kSuiteVersion + "\n");
  }
  EXPECT_EQ(RunProgram("decayfit", {"--batch", "none.dec", "--help"}).code, 0);
  EXPECT_EQ(RunProgram("acquire", {"run.bat", "--help"}).code, 0);
  // Nothing of a run was left behind: no protocol, no settings file, no plot folder.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"err.txt", "out.txt"}));
}

TEST(Usage, AcquireWithoutBatchFileSaysSoAndDoesNothing) {
  const Ran r = RunProgram("acquire", {});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out,
            "Als Kommandozeilen-Parameter muß ein Batch-File angeben werden\n"
            "(das dann sofort abgearbeitet wird). Programm wird abgebrochen!\n");
}

}  // namespace
