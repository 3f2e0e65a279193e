// multifit --batch --jobs with the kinetic fits: whatever the number of threads, the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "multifit/core/batch.h"
#include "multifit/fit/globalfit.h"
#include "testsupport/kfitsim.h"
#include "testsupport/textfiles.h"

namespace multifit {
namespace {

using fpk::Slurp;

// What a run gives: exit code, both streams and every file it writes.
struct RunResult {
  int code = 0;
  std::string out, err, files;
  friend bool operator==(const RunResult&, const RunResult&) = default;
};

RunResult RunWithJobs(const std::string& file, std::vector<std::string> extra, int jobs, int stopAtCall) {
  const std::string dump = file.substr(0, file.size() - 3) + "dmp";
  const std::string outputs[] = {dump, "was.txt", "wahn3.txt", "classes.csv", "curves.csv"};
  for (const std::string& f : outputs) std::filesystem::remove(f);
  std::vector<std::string> args = {"--batch", file, "--window", "90,110,290,305", "--classes", "all", "--jobs",
                                   std::to_string(jobs)};
  args.insert(args.end(), extra.begin(), extra.end());
  BatchOptions o;
  EXPECT_EQ(ParseBatchArgs(args, o), "");
  int calls = 0;
  if (stopAtCall > 0) o.stopSignal = [&calls, stopAtCall] { return ++calls == stopAtCall ? 15 : 0; };
  KineticFit driver;
  std::ostringstream os, es;
  const BatchClock clock{2, 1, 2026, [] { return std::string("09:07:00"); }};
  RunResult r;
  r.code = RunBatch(o, driver, clock, os, es, [&driver](const common::ChannelLayout& l) { driver.SetLayout(l); });
  r.out = os.str();
  r.err = es.str();
  for (const std::string& f : outputs)
    r.files += f + ":\n" + (std::filesystem::exists(f) ? Slurp(f) : "-") + "\n";
  return r;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Six classes of 32 curves (enough for the eFits and the kFit of each to run on three threads
// with --jobs 3 and on four with --jobs 16), the fourth of them without any signal, so that its
// fits fail; the same file with a damaged decay in the fifth class.
void WriteFiles() {
  sim::WriteClassesFile("six.dec", 6, 32, 1, [](int k, common::DecayRecord& d) {
    if (k == 3) d.signal.fill(0);
  });
  std::string text = Slurp("six.dec");
  const auto p = text.find("\r\n    1  140\r\n");
  ASSERT_NE(p, std::string::npos);
  text.replace(p, 14, "\r\n    1 1140\r\n");
  std::ofstream("torn.dec", std::ios::binary) << text;
}

// Whatever the number of threads, a run gives the same bytes in the same order: its lines, its
// messages, every file it writes and its exit code; also when a class fails to fit, when a
// damaged decay ends the file, with a background per curve, and when a signal stops the run.
TEST(BatchJobs, EveryNumberOfJobsGivesTheSameBytes) {
  WriteFiles();
  struct Case {
    const char* file;
    std::vector<std::string> extra;
    int stopAtCall;  // 0: no signal
  } cases[] = {
      {"six.dec", {"--do", "efit,kfit,ug", "--csv", "classes.csv", "--csv-curves", "curves.csv"}, 0},
      {"torn.dec", {}, 0},
      {"six.dec", {"--bg", "per-curve"}, 0},
      {"six.dec", {}, 12},  // stopped after the fourth class's eFit, before its kFit
  };
  std::vector<RunResult> serial;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.stopAtCall));
    serial.push_back(RunWithJobs(c.file, c.extra, 1, c.stopAtCall));
    for (int jobs : {3, 16}) EXPECT_EQ(RunWithJobs(c.file, c.extra, jobs, c.stopAtCall), serial.back()) << jobs << " jobs";
  }
  // The runs compared are those meant: fits that fail, a damaged decay, a background per curve,
  // a signal.
  EXPECT_EQ(serial[0].code, 1);
  EXPECT_NE(serial[0].out.find("  1/127: Schrittweite ging gegen Null ohne Erfolg\nkFit: Schrittweite"), std::string::npos);
  EXPECT_NE(serial[0].out.find("ugKorr="), std::string::npos);
  EXPECT_EQ(Count(serial[0].out, "32 Eingabe-Datens"), 6u);
  EXPECT_EQ(serial[1].code, 1);
  EXPECT_EQ(Count(serial[1].out, "Eingabe-Datens"), 5u);
  EXPECT_NE(serial[1].err.find("torn.dec: Zeile 3224: Decay-Nummer 1/1140 ausserhalb 0..999"), std::string::npos);
  EXPECT_NE(serial[2].out.find(" ug je Kurve"), std::string::npos);
  EXPECT_EQ(serial[3].code, 128 + 15);
  EXPECT_EQ(Count(serial[3].out, "kFit:"), 3u);
  EXPECT_NE(serial[3].err.find("multifit: stopped by signal 15"), std::string::npos);
}

}  // namespace
}  // namespace multifit
