// The position lists of a kinetic fit run: which entry of the parameter vector, which model
// parameter and which row of the normal equations belong to each position of the free block.
//
//   multifit::FitLists lists;
//   if (!multifit::BuildLists(ps.fitMode, ps.active, mem, fit.state(), lists)) refuse();
//
// eFit and ug: positions 1..nModel are the free model parameters 1..8 ascending, then ug when
// free. kFit: the free rate parameters, then one amplitude position per curve taking part (its
// entry AmplitudeEntry(c)); the evaluator moves the amplitude's row (matPos[nModel]) on from curve to curve.
#pragma once
#include <array>
#include <cstdint>

#include "fitcore/fitstate.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

struct FitLists {
  std::array<int16_t, kParamCount + 1> modelIdx{};  // model parameter 1..9 of a position
  std::array<int16_t, kParamCount + 1> matPos{};    // row of the normal equations of a position
  int16_t nModel = 0;                               // free model parameters of one curve
};

// Builds order, orderPos (model parameters 1..8), nFree and arrowHead of s and the lists. In kFit mode flag 8
// becomes free and flag 9 fixed in `flags` first, and the amplitude entries params[AmplitudeEntry(c)] of s
// get I1 + I2 of their curves. False (nothing usable built) when an eFit has more than four
// free parameters among 1..8. bgPerCurve (kFit only; s of capacity kBgParamCount): each curve's
// amplitude position is followed by its background's, entry BackgroundEntry(c), starting at 0
// (arrowBlock 2).
bool BuildLists(uint8_t fitMode, FlagSet& flags, const CurveMemory& mem, fitcore::FitState& s, FitLists& lists,
                bool bgPerCurve = false);

// The w0 case of an eFit: a curve without reactant whose free parameters are exactly a0, K23,
// k3 and I12 is fitted with a0 and I12 alone. True when it applies (and the lists are changed).
bool ReduceForW0(const CurveEntry& e, fitcore::FitState& s, FitLists& lists);

}  // namespace multifit
