// The kinetic evaluator against a reference kept from its first form: the model's pass into
// extended arrays (one loop per component, each exponential as it comes), copied into the split
// columns, the engine's sums, then the transform through the coefficients. The evaluator must
// give the same bits: chi-square, gradient, normal equations and each curve's share.
#include "multifit/fit/kfiteval.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#include "fitcore/expext.h"
#include "testsupport/kfitrun.h"

namespace multifit {
namespace {

// Fill walks the curves and AddCurve handles one at a time: model pass, sums over at most five
// basis columns, then the change from basis to fit parameters. Columns 0 and 1 hold the
// derivatives by the two rates L, columns 2 and 3 those by the two amplitudes A, column 4 the
// channel spans and column 5 the weighted residuals.
class Reference {
 public:
  explicit Reference(const FitLists& lists) : lists_(lists) {}
  CurveMemory* mem = nullptr;
  const common::ChannelLayout* layout = nullptr;
  uint8_t fitMode = kModeEFit;
  int curve = 1;
  bool bgPerCurve = false;

  void Fill(int nFree, const long double* p, fitcore::Matrix m, long double* grad, long double& chi2) {
    // Indices run from 1. Only the lower triangle is cleared, because AddCurve adds into that half
    // alone and the upper one is mirrored from it at the end.
    for (int j = 1; j <= nFree; ++j) {
      for (int k = 1; k <= j; ++k) m(j, k) = 0.0L;
      grad[j] = 0.0L;
    }
    long double sum = 0.0L;
    const auto visit = [&](CurveEntry& e, long double amplitude, long double ug, int ampRow, bool kFitBg) {
      sum += AddCurve(e, p, amplitude, ug, ampRow, kFitBg, m, grad);
    };
    if (fitMode == kModeKFit) {
      // The first curve takes the row of the generic amplitude position. With nModel 5 the
      // amplitudes lie in rows 5, 6, 7, or with backgrounds in 5, 7, 9 and the backgrounds in 6,
      // 8, 10.
      int row = lists_.nModel;
      for (int c = 1; c <= mem->curveCount; ++c) {
        CurveEntry& e = mem->curve(c);
        // A curve left out must not advance row, since BuildLists gives it no position either.
        if (!TakesPart(e)) continue;
        visit(e, p[7 + c], bgPerCurve ? p[kParamCount + c] : 0.0L, row, bgPerCurve);
        row += bgPerCurve ? 2 : 1;
      }
    } else {
      visit(mem->curve(curve), p[kinetics::kAmplitude], p[kinetics::kBackground], 0, false);
    }
    chi2 = sum;
    for (int j = 1; j <= nFree; ++j) {
      for (int k = j + 1; k <= nFree; ++k) m(j, k) = m(k, j);
    }
  }

 private:
  // The pass: channels first..last of a prepared model.
  static void Pass(const kinetics::CurveModel& model, long double dwell, const int16_t* chanEnd, int first, int last,
                   long double* y, kinetics::PassColumns& c) {
    const kinetics::Exponentials& ex = model.exponentials();
    const long double A[2] = {ex.A1, ex.A2};
    const long double L[2] = {ex.L1, ex.L2};
    const int n = last - first + 1;
    for (int j = 0; j < 2; ++j) {
      int b = 0;
      // A zero amplitude leaves b at 0, so the component is filled with zeros below and later adds
      // no terms.
      if (A[j] != 0.0L) {
        const long double invL = 1.0L / L[j], AL = A[j] / L[j];
        // The end of the channel before is the start of this one, so first must be at least 1.
        long double ePrev = fitcore::ExpExtended(-L[j] * (dwell * chanEnd[first - 1]));
        long double ratio = 0;
        // Width 0 matches no real channel, so the first one computes its exponentials in full and
        // sets ratio.
        int width = 0;
        long double startTerm = (dwell * chanEnd[first - 1] + invL) * ePrev;
        // The test looks at the channel's start, so the last one computed may end below 1e-4.
        // Written as a negation it also lets a NaN run on into the results.
        for (; b < n && !(ePrev < 1e-4L); ++b) {
          const int end0 = chanEnd[first + b - 1], end1 = chanEnd[first + b];
          long double eNow;
          // Equal widths need one multiplication: with ends 0, 1, 2, 4 the second channel uses
          // ratio, while the third starts afresh from its absolute end time. The order of these
          // roundings is part of the expected bits.
          if (end1 - end0 == width) {
            eNow = ePrev * ratio;
          } else {
            width = end1 - end0;
            ratio = fitcore::ExpExtended(-L[j] * (dwell * width));
            eNow = fitcore::ExpExtended(-L[j] * (dwell * end1));
          }
          // The channel content is the integral of A*exp(-L*t), which is A/L times this
          // difference. Its derivative by L is -A/L times the drop of (t + 1/L)*exp(-L*t) from
          // start to end, hence the two terms carried along.
          const long double diff = ePrev - eNow;
          const long double endTerm = (dwell * end1 + invL) * eNow;
          // Component 0 assigns and component 1 adds, so y needs no clearing beforehand but the
          // components must run in this order.
          y[b] = j == 0 ? AL * diff : y[b] + AL * diff;
          c.dyA[j][b] = invL * diff;
          c.dyL[j][b] = -AL * (startTerm - endTerm);
          startTerm = endTerm;
          ePrev = eNow;
        }
      }
      c.used[j] = b;
      // The tail beyond the cut is zeroed. For component 0 this includes y, onto which component 1
      // may still add.
      for (int r = b; r < n; ++r) {
        if (j == 0) y[r] = 0.0L;
        c.dyA[j][r] = c.dyL[j][r] = 0.0L;
      }
    }
  }

  // Adds one curve's part to the lower triangle of m and to grad, and returns its chi-square,
  // which is also left in e.globalChi2. ampRow is used in kFit mode alone; a background per curve
  // takes the row after it.
  long double AddCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug, int ampRow,
                       bool kFitBg, fitcore::Matrix m, long double* grad) {
    const int nModel = lists_.nModel;
    const int nPos = kFitBg ? nModel + 1 : nModel;
    // Bit k asks for the derivatives by parameter k: free parameters 1, 4, 5 and 8 give 2 + 16 +
    // 32 + 256 = 306. The background is no parameter of the exponentials and gets no bit.
    uint16_t wanted = 0;
    for (int j = 1; j <= nModel; ++j) {
      const int k = lists_.modelIdx[static_cast<size_t>(j)];
      if (k <= kinetics::kAmplitude) wanted = static_cast<uint16_t>(wanted | (1u << k));
    }
    const common::DecayRecord& d = e.decay;
    const int16_t* chanEnd = layout->chanEnd.data();
    model_.Prepare(p, amplitude, d.cReakt, d.cScav, d.dwellTime, chanEnd, e.fitFrom, wanted);
    long double y[common::kMaxChan];
    kinetics::PassColumns pc;
    Pass(model_, d.dwellTime, chanEnd, e.fitFrom, e.fitTo, y, pc);
    const bool withUg = fitMode != kModeKFit || kFitBg;
    const int from = e.fitFrom;
    const int n = e.fitTo - e.fitFrom + 1;

    fitcore::Term terms[5];
    long double coef[5][kinetics::kModelParams + 1];
    int nb = 0;
    for (int q = 0; q < 2; ++q) {
      // A component without channels takes no term, so the other one may start at term 1. Each
      // term names its column, its channel count and its row in gram.
      if (pc.used[q] == 0) continue;
      terms[nb] = {q, pc.used[q], nb + 1};
      terms[nb + 1] = {2 + q, pc.used[q], nb + 2};
      for (int j = 1; j <= nModel; ++j) {
        const int k = lists_.modelIdx[static_cast<size_t>(j)];
        const bool rate = k <= kinetics::kAmplitude;
        // Chain rule: the derivative by parameter k is dy/dL times dL/dk plus dy/dA times dA/dk,
        // summed over the components. A free background has no share in these and gets 0.
        coef[nb][j] = rate ? model_.rateDerivative(q, k) : 0.0L;
        coef[nb + 1][j] = rate ? model_.amplitudeDerivative(q, k) : 0.0L;
      }
      nb += 2;
    }
    int bgTerm = -1;
    // The background term comes last. In an eFit it belongs to the position whose model parameter
    // is the background; with a background per curve it is the extra position nModel + 1.
    for (int j = 1; j <= nPos && withUg; ++j) {
      if (j <= nModel && lists_.modelIdx[static_cast<size_t>(j)] != kinetics::kBackground) continue;
      if (j > nModel && !kFitBg) continue;
      bgTerm = nb;
      terms[nb] = {4, n, nb + 1};
      // In an eFit this is a unit vector, which passes the span column through unchanged. For
      // position nModel + 1 no k matches, the coefficients are all 0, and the row is added
      // separately at the end.
      for (int k = 1; k <= nModel; ++k) coef[nb][k] = k == j ? 1.0L : 0.0L;
      ++nb;
    }

    long double chi = 0.0L;
    // Indices from 1 to 5 need 6 * 6 = 36 elements.
    long double gramStore[36];
    const fitcore::Matrix gram(gramStore, 5);
    long double v[6];
    const float* w = &d.weight[static_cast<size_t>(from)];
    cols_.Evaluate([&](auto cols) {
      // The sum restarts inside the body, as the engine's sums replace theirs, so running the body
      // again on other columns counts nothing twice.
      chi = 0.0L;
      for (int b = 0; b < n; ++b) {
        const int i = from + b;
        long double yb = y[b];
        if (withUg) {
          const long double span = static_cast<long double>(chanEnd[i] - chanEnd[i - 1]) * d.dwellTime;
          cols.put(4, b, span);
          yb += span * ug;
        }
        const long double r = d.signal[static_cast<size_t>(i)] - yb;
        // The weight is multiplied in once here: the product serves both chi-square and, as column
        // 5, the right-hand side v.
        const long double rw = r * static_cast<long double>(w[b]);
        chi += rw * r;
        cols.put(5, b, rw);
      }
      for (int q = 0; q < 2; ++q) {
        for (int b = 0; b < pc.used[q]; ++b) {
          cols.put(q, b, pc.dyL[q][b]);
          cols.put(2 + q, b, pc.dyA[q][b]);
        }
      }
      fitcore::SumNormalEquations(cols, terms, nb, w, 5, gram, v, fitcore::Sums::Replace);
    });
    const int last = layout->lastChan;
    // When the window stops before the last channel, that channel still ties down the free
    // background, with the decay itself taken as 0 there. It touches chi-square, the background's
    // diagonal element and its gradient, and must follow the engine's sums, which would overwrite
    // it.
    if (kFitBg && bgTerm >= 0 && e.fitTo < last) {
      const long double span = static_cast<long double>(chanEnd[last] - chanEnd[last - 1]) * d.dwellTime;
      const long double wl = d.weight[static_cast<size_t>(last)];
      const long double r = d.signal[static_cast<size_t>(last)] - span * ug;
      chi += r * wl * r;
      gram(bgTerm + 1, bgTerm + 1) += span * wl * span;
      v[bgTerm + 1] += r * wl * span;
    }
    e.globalChi2 = chi;
    // The products below read gram in both index orders, so the upper half is filled first.
    for (int q = 1; q <= nb; ++q) {
      for (int r = q + 1; r <= nb; ++r) gram(q, r) = gram(r, q);
    }
    // A background per curve is the last term and stays out of the transform, since its row is not
    // one of the nModel positions.
    const int nc = kFitBg ? nb - 1 : nb;
    long double t[5][kinetics::kModelParams + 1];
    // First half of C'GC, the product of gram with the coefficients. The background's row is
    // formed too, because it holds the cross elements needed at the end.
    for (int q = 0; q < nb; ++q) {
      for (int k = 1; k <= nModel; ++k) {
        long double sum = 0.0L;
        for (int r = 0; r < nc; ++r) sum += gram(q + 1, r + 1) * coef[r][k];
        t[q][k] = sum;
      }
    }
    const bool kFit = fitMode == kModeKFit;
    // In a kFit the last model position is the amplitude, whose row moves with the curve. The
    // rates keep their rows and so gather the sums of all curves taking part.
    auto rowOf = [&](int j) { return j == nModel && kFit ? ampRow : lists_.matPos[static_cast<size_t>(j)]; };
    for (int j = 1; j <= nModel; ++j) {
      long double* row = m.row(rowOf(j));
      for (int k = 1; k <= j; ++k) {
        long double sum = 0.0L;
        for (int q = 0; q < nc; ++q) sum += coef[q][j] * t[q][k];
        row[rowOf(k)] += sum;
      }
      long double g = 0.0L;
      for (int q = 0; q < nc; ++q) g += coef[q][j] * v[q + 1];
      grad[rowOf(j)] += g;
    }
    if (kFitBg) {
      // The background lies below its amplitude, so its cross elements with the model parameters
      // fall into the lower triangle.
      long double* row = m.row(ampRow + 1);
      for (int k = 1; k <= nModel; ++k) row[rowOf(k)] += t[nb - 1][k];
      row[ampRow + 1] += gram(nb, nb);
      grad[ampRow + 1] += v[nb];
    }
    return chi;
  }

  const FitLists& lists_;
  kinetics::CurveModel model_;
  fitcore::DerivativeColumns<6, common::kMaxChan> cols_;
};

// Ten bytes are the value of an 80-bit long double; the rest of its storage is padding with
// arbitrary content. Unlike ==, this tells 0 from -0 and accepts equal NaNs.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The kFit (69 curves), the kFit with a background per curve and an eFit, at the start point and
// at points moved from it; the evaluator in its split columns and, with a range flag raised
// before, in its extended ones. Curve 2's window ends early (the background's constraint) and
// curve 5's starts late.
TEST(KineticEvaluator, GivesTheBitsOfTheReferenceAssembly) {
  struct Case {
    uint8_t mode;
    bool bg;
  };
  for (const Case& c : {Case{kModeKFit, false}, Case{kModeKFit, true}, Case{kModeEFit, false}}) {
    sim::ClassRun t(69);
    t.mem.curve(2).fitTo = static_cast<int8_t>(t.layout.lastChan - 4);
    t.mem.curve(5).fitFrom = static_cast<int8_t>(t.mem.curve(5).fitFrom + 7);
    if (c.mode == kModeKFit) {
      t.ps.ToKFit();
    } else {
      t.ps.ToMode(c.mode);
    }
    fitcore::FitState s(c.bg ? kBgParamCount : kParamCount);
    // The copy comes before BuildLists, which writes the kFit's amplitude entries into s and would
    // otherwise be overwritten.
    std::copy(t.ps.params.begin(), t.ps.params.end(), s.params.begin());
    // BuildLists sets amplitudes only for a kFit, so the eFit gets its start value here.
    if (c.mode != kModeKFit) s.params[kinetics::kAmplitude] = 9e5L;
    FitLists lists;
    ASSERT_TRUE(BuildLists(c.mode, t.ps.active, t.mem, s, lists, c.bg));
    KineticEvaluator ev(lists);
    Reference ref(lists);
    for (auto* e : {&ev.mem, &ref.mem}) *e = &t.mem;
    ev.layout = ref.layout = &t.layout;
    ev.fitMode = ref.fitMode = c.mode;
    ev.curve = ref.curve = 3;
    ev.bgPerCurve = ref.bgPerCurve = c.bg;
    const int n = s.n;
    for (long double scale : {1.0L, 1.7L, 0.4L}) {
      // A fresh copy each time, so the scales apply to the start point and do not multiply up.
      std::vector<long double> p = s.params;
      for (int k : {1, 4, 5}) p[static_cast<size_t>(k)] *= scale;
      for (int extended = 0; extended < 2; ++extended) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " bg " << c.bg << " scale "
                                        << static_cast<double>(scale) << " extended " << extended);
        std::vector<long double> store[2] = {std::vector<long double>(static_cast<size_t>((n + 1) * (n + 1))),
                                             std::vector<long double>(static_cast<size_t>((n + 1) * (n + 1)))};
        std::vector<long double> grad[2] = {std::vector<long double>(static_cast<size_t>(n + 1)),
                                            std::vector<long double>(static_cast<size_t>(n + 1))};
        std::vector<long double> shares[2];
        long double chi2[2] = {};
        for (int which = 0; which < 2; ++which) {
          // Flags left by the run before must not influence the choice of columns, so both runs
          // start from the same state.
          std::feclearexcept(FE_ALL_EXCEPT);
          if (extended == 1) std::feraiseexcept(FE_UNDERFLOW);
          const fitcore::Matrix m(store[which].data(), static_cast<int16_t>(n));
          if (which == 0) {
            ref.Fill(s.nFree, p.data(), m, grad[which].data(), chi2[which]);
          } else {
            ev.FillNormalEquations(s, p.data(), m, grad[which].data(), chi2[which]);
          }
          // Both evaluators write globalChi2 into the same curves, so the shares are saved before
          // the next run replaces them.
          for (int k = 1; k <= t.mem.curveCount; ++k) shares[which].push_back(t.mem.curve(k).globalChi2);
        }
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_TRUE(SameBits(chi2[0], chi2[1]));
        for (int j = 1; j <= s.nFree; ++j) {
          const size_t row = static_cast<size_t>(j * (n + 1));
          ASSERT_TRUE(SameBits(grad[0][static_cast<size_t>(j)], grad[1][static_cast<size_t>(j)])) << j;
          // The full square is compared, which covers the mirrored half as well.
          for (int k = 1; k <= s.nFree; ++k) {
            ASSERT_TRUE(SameBits(store[0][row + static_cast<size_t>(k)], store[1][row + static_cast<size_t>(k)]))
                << j << " " << k;
          }
        }
        for (size_t k = 0; k < shares[0].size(); ++k) ASSERT_TRUE(SameBits(shares[0][k], shares[1][k])) << k;
      }
    }
  }
}

}  // namespace
}  // namespace multifit
