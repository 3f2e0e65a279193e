// decayfit --batch: every decay of a file (or an MR range) fitted as the menu would fit it,
// one output line per decay; with --save also the files " Ergebnis sichern" writes.
#pragma once
#include <ostream>

#include "decayfit/batchargs.h"

namespace decayfit {

// Exit code: 0 when every fit converged, 1 when one did not, 2 when the file cannot be read
// or a result file cannot be written.
int RunBatch(const BatchOptions& o, std::ostream& out, std::ostream& err);

// Message for a decay whose fit window holds at most one bin (the menu skips such a run).
inline constexpr const char* kMsgNoWindow = "Fitfenster enthält höchstens einen Bin";

}  // namespace decayfit
