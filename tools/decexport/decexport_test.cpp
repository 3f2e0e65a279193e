/*
 * Checks the geometry dialogue on its own and then the program as a whole, both fed from a script
 * of answers instead of a keyboard. The dialogue cases run from a table against a fresh session
 * each. The whole runs go through ProgramRun, which builds a folder, runs RunDecexport inside it
 * and keeps exit code, screen text and folder for the checks. Written files are compared with
 * golden copies or with short literal texts; the help text alone is tested by starting the built
 * executable.
 */
#include "tools/decexport/decexport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "kit/session.h"
#include "testsupport/textfiles.h"

namespace decexport {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FPK_SOURCE_DIR) / "tools/decexport/testdata";

// Continues one character after each hit, so overlapping occurrences count separately.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Each script line answers one question, and an empty line takes the default. For "negative
// spacing" the height is 9 - 3 = 6; answer 0 gives a spacing of -6 and is asked again, then 7
// gives 6 / 6 = 1.0. For "clip depth out of range" both 5 and 0 lie on the excluded limits, and
// depth 2 raises the default count to 7 / 0.5 + 1 = 15.
TEST(AskGeometry, RefusedAnswersAreAskedAgain) {
  struct Case {
    const char* name;
    const char* script;
    Geometry want;
    int plotQuestions;  // how often "Nr. of decades whole plot" was asked
    const char* screen;
  } cases[] = {
      {"defaults", "\n\n\n\n", {9, 3, 0.5f, 13}, 1, "decays per plot ? (13)\nInput parameters ok(J/n) ?\n"},
      {"plot height out of range", "25\n1\n9\n\n\n\n", {9, 3, 0.5f, 13}, 3, nullptr},
      {"clip depth out of range", "\n5\n0\n2\n\n\n", {9, 2, 0.5f, 15}, 1, "decays per plot ? (15)\n"},
      {"plot not higher than clip depth", "3\n3\n9\n\n\n\n", {9, 3, 0.5f, 13}, 2, nullptr},
      {"one curve per plot", "\n\n1\n\n\n\n\n", {9, 3, 0.5f, 13}, 2, nullptr},
      {"negative spacing", "\n\n0\n7\n\n", {9, 3, 1.0f, 7}, 1, "decays per plot ? (0) 7\n"},
      {"spacing not below clip depth", "\n\n3\n13\n\n", {9, 3, 0.5f, 13}, 1, "decays per plot ? (3) 13\n"},
      {"no repeats with the answers as defaults", "6\n2\n5\nn\n\n\n\n\n", {6, 2, 1.0f, 5}, 2,
       "Input parameters ok(J/n) ? n\nNr. of decades whole plot ? (  6.00)\n"
       "Clipping: decades per decay ? (  2.000)\ndecays per plot ? (5)\nInput parameters ok(J/n) ?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Session s(c.script);
    common::ConsoleDialog d(s.screen, s.keys());
    const Geometry g = AskGeometry(d, Geometry{});
    EXPECT_FLOAT_EQ(g.plotDecades, c.want.plotDecades);
    EXPECT_FLOAT_EQ(g.clipDecades, c.want.clipDecades);
    EXPECT_FLOAT_EQ(g.spacing, c.want.spacing);
    EXPECT_EQ(g.decaysPerPlot, c.want.decaysPerPlot);
    const std::string text = s.screen.text();
    EXPECT_EQ(count(text, "Nr. of decades whole plot"), c.plotQuestions) << text;
    EXPECT_EQ(s.screen.bellCount(), 0);  // out-of-range answers get no message
    // Cases with a null screen text check only the values and the number of questions.
    if (c.screen) {
      EXPECT_NE(text.find(c.screen), std::string::npos) << text;
    }
    // A leftover answer means that a question the case counts on was never asked.
    EXPECT_TRUE(s.script().dry()) << "unused answers";
  }
}

// A scripted run of the whole program in a fresh folder holding the given decay files.
struct ProgramRun {
  // The order matters: the folder is emptied first, then the fixtures are copied, and prepare
  // comes last so that it can alter the copies. The program writes its plot files into the current
  // directory, hence the change into dir around the run. sub is where the fixtures go, while
  // folder is just an extra directory to create.
  ProgramRun(const std::string& name, std::initializer_list<std::string> fixtures, const std::string& script,
             const std::vector<std::string>& args, const std::string& sub = {}, const std::string& folder = {},
             const std::function<void(const fs::path&)>& prepare = {})
      : dir(fs::current_path() / name), session(script) {
    fs::remove_all(dir);
    fs::create_directories(dir / sub);
    if (!folder.empty()) fs::create_directories(dir / folder);
    for (const std::string& f : fixtures) fs::copy_file(kData / f, dir / sub / f);
    if (prepare) prepare(dir);
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    rc = RunDecexport(session, args);
    // Runs while the current directory is still the test's folder, as it was for the program
    // itself.
    session.runExitHandlers();
    fs::current_path(home);
  }
  std::string text() const { return session.screen.text(); }
  fs::path dir;
  kit::Session session;
  int rc = -1;
};

// The first script line serves the file selection; the six empty ones accept first decay, last
// decay, plot height, clip depth, curves per plot and the confirmation.
TEST(Decexport, WholeRunWithDefaults) {
  ProgramRun run("defaults", {"thirty.dec"}, ": <Enter>\n\n\n\n\n\n\n", {});
  EXPECT_EQ(run.rc, 0);
  const std::string text = run.text();
  EXPECT_TRUE(text.starts_with(
      "Writes decays into 'decs1.DAT', which is linked as data source to 'decs.jnb'.\n"
      "Search for the input file '*.dec' starts in the current directory or in the\n"
      "directory given as command-line parameter.\n"
      "In SPW: mark cols A to D, menu 'Data>External Data>aktualise>import', done.\n"))
      << text;
  EXPECT_NE(text.find("from Decay Nr. ? (1)\nto Decay Nr. ? (999)\n"), std::string::npos) << text;
  // One mark per curve: 30 decays at 13 per file fill two files and leave 4 for the third, so a
  // fourth must not appear.
  EXPECT_NE(text.find("decs1: ~~~~~~~~~~~~~\ndecs2: ~~~~~~~~~~~~~\ndecs3: ~~~~\n"), std::string::npos) << text;
  for (const char* f : {"decs1.DAT", "decs2.LEG", "decs3.DAT", "decs3.LEG"})
    EXPECT_EQ(fpk::Slurp(run.dir / f), fpk::Slurp(kData / "golden/thirty" / f)) << f;
  EXPECT_FALSE(fs::exists(run.dir / "decs4.DAT"));
}

// Both ends of the range count, so 5 to 7 gives three curves. The input lies in data, but the
// output is expected in the current directory.
TEST(Decexport, DirectoryParameterAndRange) {
  ProgramRun run("range", {"thirty.dec"}, ": <Enter>\n5\n7\n\n\n\n\n", {"data"}, "data");
  EXPECT_EQ(run.rc, 0);
  EXPECT_EQ(run.text().find("Writes decays"), std::string::npos);  // no help text with a parameter
  EXPECT_NE(run.text().find("decs1: ~~~\n"), std::string::npos) << run.text();
  // Positions count from the first decay written, not from its number: decay 5 has index 1 and
  // offset (13 - 1) * 0.5 + 3 = 9.0, and each further one lies 0.5 lower.
  EXPECT_EQ(fpk::Slurp(run.dir / "decs1.LEG"), "  9.0000    3/5\r\n  8.5000    3/6\r\n  8.0000    3/7\r\n");
}

TEST(Decexport, OutputThatCannotBeWrittenEndsWithExitCodeOne) {
  // A directory named decs1.DAT stands where the plot file should go, so opening it for writing
  // fails whatever permissions the user running the tests has.
  ProgramRun run("unwritable", {"thirty.dec"}, ": <Enter>\n\n\n\n\n\n\n", {}, "", "decs1.DAT");
  EXPECT_EQ(run.rc, 1);
  EXPECT_NE(run.text().find("decs1: ~~~~~~~~~~~~~\ncannot write decs1.DAT\n"), std::string::npos) << run.text();
}

TEST(Decexport, DirectoryThatCannotBeOpenedIsNamed) {
  // The script is empty because the run returns before it asks anything.
  ProgramRun missing("selerr", {}, "", {"no-such-dir/"});
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.text().find("cannot open no-such-dir/: No such file or directory\n"), std::string::npos)
      << missing.text();
  ProgramRun file("notdir", {"thirty.dec"}, "", {"thirty.dec"});
  EXPECT_EQ(file.rc, 1);
  EXPECT_NE(file.text().find("cannot open thirty.dec: Not a directory\n"), std::string::npos) << file.text();
}

TEST(Decexport, HelpPrintsUsage) {
  const std::string bin = std::string(FPK_BIN_DIR) + "/decexport";
  ASSERT_EQ(std::system((bin + " --help > help.txt 2>&1").c_str()), 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(fpk::Slurp("help.txt").rfind("usage: decexport [DIRECTORY]\nWrites decays into 'decs1.DAT'", 0), 0u)
      << fpk::Slurp("help.txt");
}

// A damaged decay: the curves before it are written, the exit code is 1, and a plot file that
// would hold no curve is not written, so that an older one stays.
TEST(Decexport, DamagedDecayGivesExitCodeOneAndNoEmptyFiles) {
  // Returns a prepare step for the decay numbered mr. The number is captured by value because the
  // step runs after this outer lambda has returned.
  auto damage = [](int mr) {
    return [mr](const fs::path& dir) {
      std::string text = fpk::Slurp(dir / "thirty.dec");
      // The number is padded to five characters, and the following line is included so that the
      // match ends at the value to be spoilt.
      const std::string id = "    3" + std::string(mr < 10 ? "    " : "   ") + std::to_string(mr) + "\r\n 100\r\n";
      const auto p = text.find(id);
      // A failed ASSERT leaves only this lambda; the program run that follows still takes place.
      ASSERT_NE(p, std::string::npos) << id;
      // The last six characters of the match are " 100" and the line end; replacing the first four
      // keeps the file's length and its line ends.
      text.replace(p + id.size() - 6, 4, "   x");
      std::ofstream(dir / "thirty.dec", std::ios::binary) << text;
      // Stands for the plot file of an earlier run, which must survive when no curve can be read
      // and be replaced when one can.
      std::ofstream(dir / "decs1.DAT", std::ios::binary) << "good";
    };
  };
  ProgramRun first("dmg1", {"thirty.dec"}, ": <Enter>\n\n\n\n\n\n\n", {}, "", "", damage(1));
  EXPECT_EQ(first.rc, 1);
  EXPECT_NE(first.text().find("Decay 3/1 fehlerhaft"), std::string::npos) << first.text();
  EXPECT_NE(first.text().find("\nno curve readable, decs1 not written\n"), std::string::npos) << first.text();
  EXPECT_EQ(fpk::Slurp(first.dir / "decs1.DAT"), "good");
  EXPECT_FALSE(fs::exists(first.dir / "decs1.LEG"));

  // Decays 1 to 13 fill the first file and 14 opens the second, so the damage at 15 leaves decs2
  // with a single curve and decs3 never begun.
  ProgramRun later("dmg15", {"thirty.dec"}, ": <Enter>\n\n\n\n\n\n\n", {}, "", "", damage(15));
  EXPECT_EQ(later.rc, 1);
  EXPECT_NE(later.text().find("decs1: ~~~~~~~~~~~~~\ndecs2: ~"), std::string::npos) << later.text();
  EXPECT_NE(later.text().find("Decay 3/15 fehlerhaft"), std::string::npos) << later.text();
  EXPECT_EQ(fpk::Slurp(later.dir / "decs1.DAT"), fpk::Slurp(kData / "golden/thirty/decs1.DAT"));
  EXPECT_EQ(fpk::Slurp(later.dir / "decs2.LEG"), "  9.0000   3/14\r\n");
  EXPECT_FALSE(fs::exists(later.dir / "decs3.DAT"));

  // The first decay's identifier damaged: the reader stops before any curve.
  ProgramRun head("dmghead", {"thirty.dec"}, ": <Enter>\n\n\n\n\n\n\n", {}, "", "", [](const fs::path& dir) {
    std::string text = fpk::Slurp(dir / "thirty.dec");
    const auto p = text.find("    3    1\r\n");
    ASSERT_NE(p, std::string::npos);
    // The ten characters are the two five-character numbers; the line end stays as it was.
    text.replace(p, 10, "    3    x");
    std::ofstream(dir / "thirty.dec", std::ios::binary) << text;
  });
  EXPECT_EQ(head.rc, 1);
  EXPECT_NE(head.text().find("\nno curve readable, decs1 not written\n"), std::string::npos) << head.text();
  EXPECT_FALSE(fs::exists(head.dir / "decs1.DAT"));
}

// The reader refuses the file on opening, yet the questions are still asked, so the script holds
// the same answers as a full run.
TEST(Decexport, RefusedDecayFileWritesNoOutput) {
  ProgramRun run("refused", {"noheader.dec"}, ": <Enter>\n\n\n\n\n\n\n", {});
  EXPECT_EQ(run.rc, 1);
  EXPECT_NE(run.text().find("falsches Format: kein ANFANG DER UEBERTRAGUNG\n"), std::string::npos) << run.text();
  EXPECT_NE(run.text().find("\nno curve readable, decs1 not written\n"), std::string::npos) << run.text();
  EXPECT_FALSE(fs::exists(run.dir / "decs1.DAT"));
}

}  // namespace
}  // namespace decexport
