// Fits of simulated decays over many seeds: the fitted parameters scatter around the truth as
// their standard errors say.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testsupport/decaysim.h"
#include "decayfit/model/fitresult.h"

namespace decayfit {
namespace {

// Both arrays are indexed by parameter number, with entry 0 unused. A parameter with flag 0 stays
// at its scaled start value, not at the truth, so it needs truth 0 as in the cases below.
struct RecoveryCase {
  const char* name;
  long double truth[8];
  uint8_t flags[8];
};

// Lets GoogleTest print the case name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const RecoveryCase& c) { return os << c.name; }

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, ParametersWithinThreeErrorsAndErrorsMatchTheScatter) {
  const RecoveryCase& c = GetParam();
  common::ChannelLayout layout;
  layout.rawChannels = 4096;
  common::ComputeChannelLayout(layout);
  common::DecayRecord rec;
  DecayModel model(layout, rec);
  model.firstBin = 1;
  model.lastBin = layout.lastChan;
  fitcore::Fitter fit(kParams, model);
  fitcore::FitState& s = fit.state();
  common::sim::SimParams sim;
  std::copy(c.truth, c.truth + 8, sim.truth);

  constexpr int kSeeds = 200;
  int within[8] = {};
  long double sumErr[8] = {}, sum[8] = {}, sumSq[8] = {};
  for (int seed = 1; seed <= kSeeds; ++seed) {
    common::sim::SimulateDecay(sim, layout, static_cast<uint32_t>(seed), rec);
    // The previous fit has overwritten the parameters, so each seed starts afresh: an amplitude of
    // 2e5 begins at 1.6e5 and a rate of 40 at 52.
    for (int j = 1; j <= 7; ++j) {
      // Start within a factor of about 1.3 of the truth.
      s.params[j] = c.truth[j] * (j % 2 == 0 ? 1.3L : 0.8L);
      s.freigabe[j] = c.flags[j];
    }
    const FitOutcome out = FitDecay(fit);
    ASSERT_TRUE(out.gefittet && out.errorsOk) << "seed " << seed << ": " << out.message;
    for (int j = 1; j <= 7; ++j) {
      if (c.flags[j] == 0) continue;
      const long double err = std::sqrt(s.covariance()(j, j));
      const long double dev = s.params[j] - c.truth[j];
      // The comparison adds 1 or 0, counting the fits whose deviation is at most three of their
      // own errors.
      within[j] += std::fabs(dev) <= 3 * err;
      sumErr[j] += err;
      sum[j] += dev;
      sumSq[j] += dev * dev;
    }
  }
  for (int j = 1; j <= 7; ++j) {
    if (c.flags[j] == 0) continue;
    // At least 190 of the 200 fits; normally distributed deviations would give about 199.
    EXPECT_GE(within[j], 0.95 * kSeeds) << "parameter " << j;
    const long double mean = sum[j] / kSeeds;
    // Sample standard deviation of the deviations from their running sums. Taking out the mean
    // keeps a common offset from widening the scatter; such an offset shows in the count above
    // instead.
    const long double scatter = std::sqrt((sumSq[j] - kSeeds * mean * mean) / (kSeeds - 1));
    // The mean reported error may differ from the observed scatter by at most 20 %, in either
    // direction.
    EXPECT_NEAR(static_cast<double>(sumErr[j] / kSeeds / scatter), 1.0, 0.2) << "parameter " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, Recovery,
    ::testing::Values(RecoveryCase{"one exponential and background", {0, 2e5L, 40, 0, 0, 0, 0, 300}, {0, 1, 1, 0, 0, 0, 0, 1}},
                      RecoveryCase{"two exponentials and background",
                                   {0, 2e5L, 60, 3e4L, 6, 0, 0, 300},
                                   {0, 1, 1, 1, 1, 0, 0, 1}},
                      RecoveryCase{"rising third component",
                                   {0, 2e5L, 40, 0, 0, -6e4L, 150, 300},
                                   {0, 1, 1, 0, 0, 1, 1, 1}}));

}  // namespace
}  // namespace decayfit
