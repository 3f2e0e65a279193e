// examples/sample.dec: eight simulated measurements that decayfit's defaults fit well. The file
// is made here from the decay simulator; FPK_UPDATE_GOLDEN=1 writes it anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/decaysim.h"
#include "common/decfile.h"
#include "decayfit/core/batch.h"
#include "testsupport/textfiles.h"

namespace decayfit {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(FPK_SOURCE_DIR) / "examples" / "sample.dec";

using fpk::Slurp;

// OH + toluene in helium at 100 mbar, 298 K: the pseudo-first-order rate grows with toluene
// (5.6e-12 cm^3/s) on top of 8/s of diffusion and other losses.
struct Measurement {
  int16_t mr;
  float cReakt;    // toluene, 1/cm^3
  long double i1;  // initial OH signal, counts/s per sweep
};
constexpr Measurement kMeasurements[] = {
    {1, 1.0e12f, 150000}, {2, 1.0e12f, 150000}, {3, 1.0e12f, 150000}, {4, 1.0e12f, 150000},
    {5, 1.0e12f, 150000}, {6, 2.5e12f, 140000}, {7, 2.5e12f, 140000}, {8, 5.0e12f, 120000},
};
constexpr long double kLoss = 8, kRate = 5.6e-12L, kBackgroundLeft = 40;

long double TrueRate(const Measurement& m) { return kLoss + kRate * m.cReakt; }

void WriteSample(const std::string& name) {
  fs::remove(name);
  common::DecWriter dec;
  ASSERT_TRUE(dec.Open(name, 4096));
  for (const Measurement& m : kMeasurements) {
    common::sim::SimParams p;
    p.truth[1] = m.i1;
    p.truth[2] = TrueRate(m);
    p.truth[7] = kBackgroundLeft;
    p.dwellTime = 0.5e-3f;  // 4096 channels: sweeps of 2 s, flashes at 0.4 Hz
    p.sweeps = 120;
    p.bgRate = 2000;
    common::DecayRecord rec;
    common::sim::SetLabConditions(rec, m.mr);
    rec.diskNr = 1;
    rec.mrNr = m.mr;
    rec.cReakt = m.cReakt;
    rec.blFrequ = 0.4f;
    common::sim::SimulateDecay(p, dec.layout(), static_cast<uint32_t>(1000 + m.mr), rec);
    ASSERT_TRUE(dec.Write(rec, true));
  }
  dec.Close();
}

TEST(SampleFile, IsTheSimulatorsOutput) {
  WriteSample("sample.dec");
  if (std::getenv("FPK_UPDATE_GOLDEN") != nullptr) fs::copy_file("sample.dec", kSample, fs::copy_options::overwrite_existing);
  EXPECT_EQ(Slurp("sample.dec"), Slurp(kSample));
}

// "149.91(20)": the value and its error in units of the last digit.
void ValueError(const std::string& text, double& value, double& error) {
  const size_t open = text.find('(');
  ASSERT_NE(open, std::string::npos) << text;
  value = std::stod(text.substr(0, open));
  const size_t point = text.find('.');
  const int decimals = point < open ? static_cast<int>(open - point - 1) : 0;
  error = std::stod(text.substr(open + 1)) * std::pow(10.0, -decimals);
}

// The batch mode with no option fits every decay: chi-square near the number of bins, the
// window from bin 3 to the end, and the rate within three errors of the truth.
TEST(SampleFile, TheDefaultsFitEveryDecay) {
  BatchOptions o;
  o.file = kSample.string();
  std::ostringstream out, err;
  ASSERT_EQ(RunBatch(o, out, err), 0) << out.str() << err.str();
  EXPECT_EQ(err.str(), "");
  std::istringstream lines(out.str());
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    ASSERT_LT(n, 8);
    SCOPED_TRACE(line);
    // "   1/1    56  3..61  149.91(20)  13.605(15)  0.0404(32)": identifier, chi-square, bins,
    // I1/1000, w1, ug/1000
    std::istringstream in(line);
    std::string id, range, i1, w1, ug;
    double chi2 = 0;
    ASSERT_TRUE(in >> id >> chi2 >> range >> i1 >> w1 >> ug);
    EXPECT_EQ(id, "1/" + std::to_string(kMeasurements[n].mr));
    int first = 0, last = 0;
    ASSERT_EQ(std::sscanf(range.c_str(), "%d..%d", &first, &last), 2);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 61);
    EXPECT_LT(chi2, 1.5 * (last - first + 1 - 3));
    double rate = 0, sigma = 0;
    ValueError(w1, rate, sigma);
    EXPECT_LT(std::abs(rate - static_cast<double>(TrueRate(kMeasurements[n]))), 3 * sigma);
  }
  EXPECT_EQ(n, 8);
}

}  // namespace
}  // namespace decayfit
