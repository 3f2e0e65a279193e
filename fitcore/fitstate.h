// State of the Levenberg-Marquardt engine: parameters, free flags, the order lists and the two
// matrices. Everything is 1-based (index 0 unused) and allocated once in the constructor.
#pragma once
#include <cstdint>
#include <vector>

namespace fitcore {

// multifit's kFit with a background per curve: 7 rate parameters and an amplitude and a
// background for each of 69 curves.
inline constexpr int16_t kMaxCapacity = 145;

// View of a square matrix of extended reals; element (j, k) for j, k = 1..n.
class Matrix {
 public:
  Matrix() = default;
  Matrix(long double* base, int16_t n) : base_(base), stride_(n + 1) {}
  long double& operator()(int j, int k) const { return base_[j * stride_ + k]; }
  long double* row(int j) const { return base_ + j * stride_; }  // row(j)[k] is element (j, k)
  bool operator==(const Matrix& o) const { return base_ == o.base_; }

 private:
  long double* base_ = nullptr;
  int stride_ = 0;
};

struct FitState {
  explicit FitState(int16_t capacity);  // capacity 1..kMaxCapacity
  FitState(const FitState&) = delete;
  FitState& operator=(const FitState&) = delete;

  // The free parameters in the order of the compact block: order[1..count] = freeParams[0..count),
  // the other parameters of 1..n fixed from the back (the lowest at position n), orderPos the
  // inverse and nFree = count. Throws std::invalid_argument for an index outside 1..n or twice.
  void SetOrder(const int16_t* freeParams, int16_t count);

  const int16_t n;                        // capacity N
  std::vector<long double> params;        // last accepted parameter vector
  std::vector<long double> trialParams;   // vector of the step under test
  std::vector<uint8_t> freigabe;          // 1 = free, 0 = fixed
  int16_t nFree = 0;
  std::vector<int16_t> order;             // 1..nFree: free parameters ascending; then fixed from the back
  std::vector<int16_t> orderPos;          // inverse of order
  std::vector<long double> gradient;      // compact order, accepted point
  Matrix curvature;                       // compact order, accepted point
  // The step's matrix: the damped normal equations, solved in place, then the normal equations
  // at the trial point (they become curvature when the point is accepted).
  Matrix work;
  // After the covariance step (lambda = 0) work holds the inverse of the undamped normal
  // equations: the covariance of the free parameters in compact order (ExpandToFullOrder puts it
  // in full order). The fitter's next step overwrites it.
  Matrix covariance() const { return work; }
  long double chi2 = 0;
  long double chi2Accepted = 0;
  double lambda = -1;                     // < 0: start a run; 0: covariance only
  // > 0: the free block is an arrow whose first arrowHead positions are dense and whose later
  // positions couple only to themselves and to those (fitcore/arrow.h); 0: a general block.
  int16_t arrowHead = 0;
  int16_t arrowBlock = 1;  // positions per tail block of the arrow: 1, or 2 (fitcore/arrow.h)

 private:
  std::vector<long double> storeA_, storeB_;
};

// Builds order, orderPos and nFree from freigabe[1..count]: free parameters get the next position
// from the front, fixed ones the next position from the back (the lowest fixed one at position n).
void BuildOrder(FitState& s, int16_t count);

// After the covariance step: copies the compact blocks of curvature and covariance in place into full
// order for parameters 1..count; entries of fixed parameters become 0.
void ExpandToFullOrder(FitState& s, int16_t count);

// Helpers for evaluators: clear the lower triangle, diagonal and gradient of the nFree block;
// copy the lower triangle into the upper one.
void ClearNormalEquations(Matrix m, long double* grad, int16_t nFree);
void MirrorLowerTriangle(Matrix m, int16_t nFree);
// The same for a lower triangle that is 0 outside an arrow (head columns 1..head, tail blocks of
// `block` positions from head + 1 on): copies the head columns and the blocks, and writes 0 into
// the rest of the upper triangle, row by row.
void MirrorArrow(Matrix m, int16_t nFree, int16_t head, int16_t block);

}  // namespace fitcore
