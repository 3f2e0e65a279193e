// multifit's Techplot files: names, scaling, which models are written, golden texts.
#include "multifit/core/techplot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/techplot.h"
#include "multifit/core/core.h"
#include "testsupport/kfitsim.h"
#include "testsupport/textfiles.h"

namespace multifit {
namespace {

namespace fs = std::filesystem;

using fpk::Slurp;

// Compares a written file with its golden copy in testdata/golden/techplot.
void ExpectGolden(const std::string& file) {
  fpk::ExpectGolden(file, fs::path(FPK_SOURCE_DIR) / "multifit" / "testdata" / "golden" / "techplot" / file);
}

struct Ask : TechplotDialog {
  std::string base = "tp", screen, dump;
  float factor = 0.5f;
  std::string EditLine(std::string_view, std::string_view) override { return base; }
  float ReadReal(std::string_view, float) override { return factor; }
  void Write(std::string_view t) override { screen += t; }
  void Dump(std::string_view t) override { dump += t; }
};

// Three drawn curves of a simulated class, MR 300, 5 and 7: 300 took part in the kFit and has an
// eFit, 5 has neither, 7 was not in the kFit but has an eFit; a fourth is not drawn.
struct Fixture {
  Fixture() {
    sim::SimulateClass(mem, layout, 4, 3);
    const int16_t mrs[] = {0, 300, 5, 7, 9};
    for (int c = 1; c <= 4; ++c) mem.curve(c).decay.mrNr = mrs[c];
    for (int k = 1; k <= 7; ++k) ps.params[static_cast<size_t>(k)] = sim::kTruth[static_cast<size_t>(k)];
    ps.kFitValid = true;
    for (int c : {1, 3}) {
      CurveEntry& e = mem.curve(c);
      const kinetics::Exponentials x = kinetics::CurveExponentials(ps.params.data(), 9e5L, e.decay.cReakt, e.decay.cScav);
      e.curveParams = {x.a, x.bc, x.d, x.A1, x.L1, x.A2, x.L2};
      e.singleChi2 = 50;
    }
    mem.curve(1).inKFit = true;
    mem.curve(1).kFitAmp = 1e6L;
    mem.curve(2).toBeFitted = false;
    mem.curve(3).toBeFitted = false;
    mem.curve(4).toBeDrawn = false;
    ps.params[8] = ps.params[9] = ps.params[10] = 77;  // entries by list position are not used
  }
  common::ChannelLayout layout = sim::Layout();
  CurveMemory mem;
  ParamState ps;
  Ask ask;
};

TEST(Techplot, SuffixIsTheLowByteInUpperCaseHex) {
  EXPECT_EQ(TechplotSuffix(300), "2C");
  EXPECT_EQ(TechplotSuffix(44), "2C");
  EXPECT_EQ(TechplotSuffix(7), "07");
  EXPECT_EQ(TechplotSuffix(999), "E7");
}

// The files of one call, their scaling (third drawn curve by 0.25) and the golden texts.
TEST(Techplot, FilesOfADrawnClass) {
  Fixture f;
  std::string base;
  TechplotWriter(f.mem, f.layout, f.ps, f.ask).Run(base);
  EXPECT_EQ(base, "tp");
  EXPECT_EQ(f.ask.dump.find("Techplot: tp.*\r\n"), 0u);
  for (const char* name : {"tp.D2C", "tp.E2C", "tp.K2C", "tp.D05", "tp.D07", "tp.E07", "tp.X07"}) {
    EXPECT_TRUE(fs::exists(name)) << name;
    ExpectGolden(name);
  }
  for (const char* name : {"tp.E05", "tp.K05", "tp.X05", "tp.K07", "tp.D09"}) EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_NE(f.ask.screen.find("   1/5: ohne eigene Amplitude (weder im kFit noch einzeln gefittet), kein .X05\r\n"),
            std::string::npos)
      << f.ask.screen;
  EXPECT_EQ(Slurp("tp.D07"), common::TechplotDataFile(std::nullopt, f.layout, f.mem.curve(3).decay, 0.25f));
  EXPECT_EQ(f.ask.screen.find("kFit nicht verfügbar"), std::string::npos);
  EXPECT_NE(f.ask.screen.find("\nDie Meßwerte der mit 'D'raw markierten Kurven werden in\r\n"), std::string::npos);
  // The kFit model of 300 is the model of its own amplitude, not of the entry at its position.
  const kinetics::Exponentials x = kinetics::CurveExponentials(f.ps.params.data(), 1e6L, f.mem.curve(1).decay.cReakt,
                                                               f.mem.curve(1).decay.cScav);
  EXPECT_EQ(Slurp("tp.K2C"), TechplotModelText(static_cast<float>(x.A1), static_cast<float>(x.L1),
                                               static_cast<float>(x.A2), static_cast<float>(x.L2),
                                               f.mem.curve(1).decay.dwellTime, f.layout.rawChannels, 1.0f));
}

// Without a converged kFit only .D and .E files; two curves with one low byte say so.
TEST(Techplot, NoKFitAndASharedSuffix) {
  Fixture f;
  f.ps.kFitValid = false;
  f.mem.curve(2).decay.mrNr = 44;
  std::string base;
  TechplotWriter(f.mem, f.layout, f.ps, f.ask).Run(base);
  EXPECT_EQ(f.ask.screen.find("kFit nicht verfügbar, keine .Kxx/.Xxx-Files\r\n"), 0u);
  EXPECT_FALSE(fs::exists("tp.K2C"));
  EXPECT_FALSE(fs::exists("tp.X07"));
  EXPECT_TRUE(fs::exists("tp.E07"));
  const std::string note = "  1/44: gleiche Endung 2C wie 1/300, dessen Files werden ersetzt\r\n";
  EXPECT_NE(f.ask.screen.find(note), std::string::npos) << f.ask.screen;
  EXPECT_NE(f.ask.dump.find(note), std::string::npos);
  // The later curve's data replaced the earlier one's; its .E2C file stays from 300.
  EXPECT_EQ(Slurp("tp.D2C"), common::TechplotDataFile(std::nullopt, f.layout, f.mem.curve(2).decay, 0.5f));
}

// The point lines of a model file (between BEGIN and END).
std::vector<std::string> Points(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line != "BEGIN\r" && line != "END\r") out.push_back(line);
  return out;
}

// A model with both rates 0 ends after 100 sweep durations: with 64 channels of 1 ms the times
// 10 ms (1.1^n - 1) stay below 6.4 s up to n = 67. A term is kept while its exponent is above
// -16: 1e6 e^(-1000 t) is 0.1198 at t = 15.94 ms (n = 10), the last point before the 0 at 18.5 ms
// (without the cut it would stay above 0 far longer). A decay of two terms ends with its 0 too.
TEST(Techplot, ModelEnds) {
  EXPECT_EQ(Points(TechplotModelText(5, 0, 0, 0, 1e-3f, 64, 1)).size(), 68u);
  const std::vector<std::string> cut = Points(TechplotModelText(1e6f, 1000, 0, 0, 1e-3f, 64, 1));
  ASSERT_EQ(cut.size(), 12u);
  EXPECT_EQ(cut[10], "  0.0159  0.1198\r");
  EXPECT_EQ(cut[11], "  0.0185   0 \r");
  const std::string fall = TechplotModelText(100, 1000, 10, 100, 1e-3f, 64, 1);
  EXPECT_NE(fall.find("   0 \r\nEND\r\n"), std::string::npos) << fall.substr(fall.size() - 80);
}

// A file that cannot be written stops the call with the name.
TEST(Techplot, UnwritableFileIsAnError) {
  Fixture f;
  f.ask.base = "no/such/dir/tp";
  std::string base;
  EXPECT_THROW(TechplotWriter(f.mem, f.layout, f.ps, f.ask).Run(base), FileError);
}

}  // namespace
}  // namespace multifit
