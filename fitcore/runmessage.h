// The texts both fit programs show for the end of a run, made from its status in one place.
//   std::string msg = fitcore::RunMessage(fit.RunFit());  // "" when converged, else text + CR LF
#pragma once
#include <string>

#include "fitcore/lmfit.h"

namespace fitcore {

inline constexpr const char* kMsgBadStart = "schlechte Startwerte oder falsche Freigaben";
inline constexpr const char* kMsgStepToZero = "Schrittweite ging gegen Null ohne Erfolg";
inline constexpr const char* kMsgAborted = "Abbruch von Hand (keypressed)";

// The message of a run that did not converge, ending with CR LF; empty for Converged and NotRun.
std::string RunMessage(RunStatus status);

}  // namespace fitcore
