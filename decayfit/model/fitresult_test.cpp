/*
 * Checks the four functions of the fit results with exact expectations. The window, result line
 * and background tests set up their input by hand, while the FitDecay test fits a simulated decay
 * from several starts. All of them share the 4096-channel layout, whose last bin is 61; Result
 * ties layout, record, model and fitter together for the tests that need a fit state.
 */
#include "decayfit/model/fitresult.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/decaysim.h"

namespace decayfit {
namespace {

common::ChannelLayout layout4096() {
  common::ChannelLayout l;
  l.rawChannels = 4096;
  common::ComputeChannelLayout(l);
  return l;
}

TEST(FindFitWindow, BinSearch) {
  const common::ChannelLayout l = layout4096();
  // Values as the reader and the prompts form them: microseconds * 1e-6, milliseconds / 1000.
  const float dwell = static_cast<float>(1000 * 0.000001L);
  // Rounds to single precision only after the division, so a case holds the same float a prompt
  // would give.
  const auto ms = [](long double v) { return static_cast<float>(v / 1000); };
  struct Case {
    const char* name;
    float tAnf, tEnde;
    int first, last;
    bool usable;
  };
  // The first two cases differ by one float step. Single-precision 0.002 is exactly twice 0.001,
  // so the end of bin 1, two channels, equals tAnf and the strict comparison keeps bin 1; the next
  // larger float moves the start to bin 2.
  const Case cases[] = {
      {"defaults: end of bin 1 equals tAnf", ms(2), ms(9999), 1, 61, true},
      {"tAnf just after the end of bin 1", std::nextafter(ms(2), 1.0f), ms(9999), 2, 61, true},
      {"tAnf before bin 1", 0, ms(9999), 1, 61, true},
      // 96 * dwell lies just above the single-precision 96 ms, so bin 29 is left out.
      {"tEnde at a bin end", ms(2), ms(96), 1, 28, true},
      {"tEnde inside a bin", ms(5.5L), ms(100), 5, 29, true},
      {"tAnf after the end of the last bin", ms(5000), ms(9999), 61, 61, false},
      {"tAnf after the start of the last bin", ms(4000), ms(9999), 61, 61, false},
      {"tEnde before the end of bin 1", ms(2), ms(1), 1, 1, false},
      {"tAnf after tEnde", ms(50), ms(20), 24, 14, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FitWindow w = FindFitWindow(l, dwell, c.tAnf, c.tEnde);
    EXPECT_EQ(w.first, c.first) << c.name;
    EXPECT_EQ(w.last, c.last) << c.name;
    EXPECT_EQ(w.usable(), c.usable) << c.name;
  }
}

// Members are built in the order they are declared: model needs layout and rec, and fit needs
// model, so reordering them would hand over objects not yet built.
struct Result {
  Result() : fit(kParams, model) {}
  common::ChannelLayout layout = layout4096();
  common::DecayRecord rec;
  DecayModel model{layout, rec};
  fitcore::Fitter fit;
};

TEST(ErgebnisZeile, FreeFixedOmittedAndBackground) {
  Result r;
  r.rec.diskNr = 3;
  r.rec.mrNr = 17;
  fitcore::FitState& s = r.fit.state();
  // Indexed by parameter number, with entry 0 unused. Component 3 has rate 3 but amplitude 0, so
  // it must not appear in the line.
  const long double p[8] = {0, 200000, 41.5L, 30000, 5, 0, 3, 250};
  const uint8_t freeFlags[8] = {0, 1, 1, 1, 0, 0, 0, 1};
  // Variances, not errors: 1500 * 1500 gives an error of 1500, after division by 1000 an error of
  // 1.5 on 200.0, written 200.0(15).
  const long double var[8] = {0, 1500 * 1500, 0.25L, 100 * 100, 0, 0, 0, 12 * 12};
  for (int j = 1; j <= 7; ++j) {
    s.params[j] = p[j];
    s.freigabe[j] = freeFlags[j];
    s.covariance()(j, j) = var[j];
  }
  s.chi2 = 57.6L;
  const FitWindow w{1, 61};
  EXPECT_EQ(ErgebnisZeile(r.rec, s, w, true),
            "  3/17    58  1..61  200.0(15)  41.5(5)  30.00(10)  5.00  0.250(12)");
  // Without standard errors every value is written as with uncertainty 0.
  EXPECT_EQ(ErgebnisZeile(r.rec, s, w, false),
            "  3/17    58  1..61  200.0  41.5  30.00  5.00  0.2500");
  // A background fixed at 0 is left out; a fixed non-zero one is written.
  s.freigabe[7] = 0;
  s.params[7] = 0;
  EXPECT_EQ(ErgebnisZeile(r.rec, s, FitWindow{2, 40}, true), "  3/17    58  2..40  200.0(15)  41.5(5)  30.00(10)  5.00");
  // The variance of 144 is still in the matrix, but a fixed parameter gets no error, hence 0.400
  // without brackets.
  s.params[7] = 400;
  EXPECT_EQ(ErgebnisZeile(r.rec, s, w, true), "  3/17    58  1..61  200.0(15)  41.5(5)  30.00(10)  5.00  0.400");
  // A negative background counts as non-zero and is written too.
  s.params[7] = -40;
  EXPECT_EQ(ErgebnisZeile(r.rec, s, w, true), "  3/17    58  1..61  200.0(15)  41.5(5)  30.00(10)  5.00  -0.0400");
}

TEST(SubtractBackground, RemovesUgFromEveryBin) {
  const common::ChannelLayout l = layout4096();
  common::DecayRecord rec;
  rec.dwellTime = 0.001f;
  rec.bgRate = 1000;
  for (int i = 1; i <= 61; ++i) rec.signal[i] = 50;
  long double p[8] = {0, 1, 1, 0, 1, 0, 1, 250};
  SubtractBackground(rec, l, p);
  EXPECT_EQ(p[7], 0.0L);
  EXPECT_EQ(rec.bgRate, 1250.0f);
  // Compared exactly, so the product is formed in the same order and precision as in
  // SubtractBackground. Bins 1, 12 and 61 are 1, 2 and 512 channels wide; the last one ends at 50
  // - 128, about -78, so signals may become negative.
  EXPECT_EQ(rec.signal[1], 50 - 1 * 250 * 0.001f);
  EXPECT_EQ(rec.signal[12], 50 - 2 * 250 * 0.001f);
  EXPECT_EQ(rec.signal[61], 50 - 512.0f * 250 * 0.001f);
}

TEST(FitDecay, OutcomesOfARun) {
  struct Case {
    const char* name;
    long double start[8];
    uint8_t flags[8];
    const char* message;
  };
  const Case cases[] = {
      {"converges", {0, 1.5e5L, 30, 0, 10, 0, 3, 0}, {0, 1, 1, 0, 0, 0, 0, 1}, ""},
      {"start rate 0", {0, 1.5e5L, 0, 0, 10, 0, 3, 0}, {0, 1, 1, 0, 0, 0, 0, 1}, fitcore::kMsgBadStart},
      // Component 2 decays before bin 1 ends: its rate gets no information.
      {"free rate without information", {0, 1.5e5L, 30, 1e4L, 50000, 0, 3, 0}, {0, 1, 1, 1, 1, 0, 0, 1},
       fitcore::kMsgStepToZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r;
    common::sim::SimParams sim;
    const long double truth[8] = {0, 2e5L, 40, 0, 0, 0, 0, 300};
    std::copy(truth, truth + 8, sim.truth);
    common::sim::SimulateDecay(sim, r.layout, 7, r.rec);
    // The window has to be set in the model before the run; Result leaves it at the model's own
    // defaults.
    r.model.firstBin = 1;
    r.model.lastBin = 61;
    fitcore::FitState& s = r.fit.state();
    for (int j = 1; j <= 7; ++j) {
      s.params[j] = c.start[j];
      s.freigabe[j] = c.flags[j];
    }
    const FitOutcome out = FitDecay(r.fit);
    // The table holds the bare text, while a failed run's message ends with a line end; a
    // converged run has an empty message.
    EXPECT_EQ(out.message, c.message[0] != 0 ? std::string(c.message) + "\r\n" : "") << c.name;
    EXPECT_EQ(out.gefittet, out.message.empty()) << c.name;
    // Also demands that the covariance step succeeds in the converging case.
    EXPECT_EQ(out.errorsOk, out.gefittet) << c.name;
  }
}

}  // namespace
}  // namespace decayfit
