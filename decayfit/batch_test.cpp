/*
 * Runs the batch fit from command line to result files on simulated decays and checks exit codes,
 * printed lines and file contents. Each test writes its input into the working directory and
 * passes arguments through Batch, which parses them and calls RunBatch with string streams in
 * place of the console. Lines and Slurp turn the output and the written files into text to
 * compare. The last test reads the corrected decays back and fits them again, so its steps build
 * on each other.
 */
#include "decayfit/batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/decfile.h"
#include "common/decaysim.h"

namespace decayfit {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Binary mode keeps the "\r\n" that the protocol checks look for.
std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
    // Lines splits at '\n' alone, so a '\r' left in the output would show here.
    EXPECT_EQ(l.find('\r'), std::string::npos);
    EXPECT_NE(l.find("  1..61"), std::string::npos) << l;  // default window: all bins
  }
  EXPECT_EQ(err, "");

  // The range includes both ends: 5-7 gives decays 5, 6 and 7.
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
  // A failed fit does not end the run: each decay gets its line, and the exit code stays 1.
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
  // The run appends to the protocol, so text left by an earlier run could satisfy the searches
  // below; leftover table lines could upset the counts.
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
  common::DecFile upd;
  upd.decReadName = "save.upd";
  upd.OpenDecRead();
  common::DecayRecord rec;
  int n = 0;
  while (upd.decReadOpen && upd.ReadDecay(rec)) {
    ++n;
    EXPECT_NE(rec.bgRate, 2000.0f);
    EXPECT_EQ(rec.startTime, 0.0f);
  }
  // Without this count the test could pass with no decay read back.
  EXPECT_EQ(n, 4);
  // Exit code 0 means every corrected decay converged with just I1 and w1 free.
  ASSERT_EQ(Batch({"--batch", "save.upd", "--free", "I1,w1"}, out, err), 0);
}

}  // namespace
}  // namespace decayfit
