// The sums of the normal equations of weighted least squares, from columns of derivatives. An
// evaluator fills, bin by bin, one column per free parameter (dModel/dp) and one with residual
// times weight; the kernels add up the lower triangle, the diagonal and the gradient.
//
//   fitcore::DerivativeColumns<3, kBins> cols_;         // a member: dp1, dp2, r*w by bin
//   void FillNormalEquations(const FitState& s, const long double* p, Matrix m, long double* grad,
//                            long double& chi2) override {
//     cols_.Evaluate([&](auto c) {                       // may run twice: see DerivativeColumns
//       long double sum = 0;
//       for (int b = 0; b < n; ++b) {
//         const long double r = y[b] - Model(p, b);
//         c.put(0, b, DModelDp1(p, b));
//         c.put(1, b, DModelDp2(p, b));
//         c.put(2, b, r * w[b]);
//         sum += r * w[b] * r;
//       }
//       const fitcore::Term terms[] = {{0, n, 1}, {1, n, 2}};  // column, bins, row
//       fitcore::SumNormalEquations(c, terms, 2, w, 2, m, grad, fitcore::Sums::Replace);
//       chi2 = sum;
//     });
//     fitcore::MirrorLowerTriangle(m, s.nFree);
//   }
//
// Each sum runs over the bins in ascending order, from 0 (Sums::Replace) or from the value already
// in the matrix (Sums::Add, for models that add up several curves), so the result does not depend
// on how the kernels group their loops. A term's column may be non-zero only in its first `bins`
// bins; the kernels leave the products with the zeros after that out, which changes no sum.
#pragma once
#include <cstdint>

#include "fitcore/fitstate.h"

namespace fitcore {

inline constexpr int kMaxTerms = 16;  // terms of one call of SumNormalEquations

struct Term {
  int col;   // its column in the store
  int bins;  // bins 0..bins-1 may be non-zero; later ones are 0 by definition
  int row;   // its row and column in the normal equations (1-based)
  // Every value of the column is a double other than -0 (such as bin widths from a float dwell
  // time): the trailing parts of split columns are +0, so its own row pass and a pass hosting its
  // gradient entry load only the leading parts, with the same sums.
  bool doubles = false;
};

enum class Sums : uint8_t { Replace, Add };

// For the terms t[0..count) with weights w[bin] and the column rwCol of residual times weight:
// m(max(ra, rb), min(ra, rb)) = sum of w d_a d_b for every pair of terms a, b (the lower triangle
// and the diagonal), and grad[row] = sum of (r w) d. `cols` is the view Evaluate passes.
template <class Cols>
void SumNormalEquations(Cols cols, const Term* t, int count, const float* w, int rwCol, Matrix m,
                        long double* grad, Sums mode);

// Columns of kBins extended reals, stored either as they are or each split exactly into two
// doubles, which this processor loads and stores several times faster. A split is exact while the
// value lies in the normal range of doubles; otherwise storing it raises overflow, underflow or
// invalid. Evaluate(fill) therefore calls fill(view) with split columns when none of those flags
// is up, and when one came up during it clears them and calls fill again with extended columns,
// whose own exceptions that call raises again. A fill must give the same results whichever view
// it gets, and may run twice: a fill that adds to the matrix (Sums::Add) clears it first.
template <int kCols, int kBins>
class DerivativeColumns {
 public:
  template <class Fill>
  void Evaluate(Fill&& fill);

  // A column value that stays across evaluations (such as bin widths), stored in both forms; the
  // fill may read it but must not put it.
  void Keep(int c, int b, long double x);

  struct SplitView;
  struct ExtendedView;
  // The columns as the last fill left them, for sums taken after it: the view that fill got.
  SplitView split();
  ExtendedView extended();

 private:
  long double ext_[kCols][kBins] = {};
  // The leading parts, then the trailing ones: a column's two halves lie a fixed distance apart,
  // so the kernels address both from one register.
  double split_[2 * kCols * kBins] = {};
};

}  // namespace fitcore

#include "fitcore/internal/normaleq_impl.h"
