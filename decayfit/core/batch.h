// decayfit --batch: every decay of a file (or an MR range) fitted as the menu would fit it,
// one output line per decay; with --save also the files " Ergebnis sichern" writes, with --csv
// the results as a table.
#pragma once
#include <ostream>

#include "decayfit/files/batchargs.h"

namespace decayfit {

// Exit code: 0 when every fit converged, 1 when one did not or a damaged decay ended the file
// early, 2 when the file cannot be read, or with --save when a result file is the input file or
// cannot be written (the result lines of the fits done until then are printed), or when the
// --csv table names an input or output of the run or cannot be written, 128 + the signal when
// o.stopSignal ended the run. The table holds the rows of the fits done, whatever the end.
int RunBatch(const BatchOptions& o, std::ostream& out, std::ostream& err);

// Message for a decay whose fit window holds at most one bin (the menu skips such a run).
inline constexpr const char* kMsgNoWindow = "Fitfenster enthält höchstens einen Bin";

}  // namespace decayfit
