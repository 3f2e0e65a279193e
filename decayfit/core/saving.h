// What " Ergebnis sichern" writes, shared by the menu and the batch mode: the result line to
// the protocol, the corrected decay, and the lines of wahn.txt and tpl.txt.
#pragma once
#include <string>

#include "common/decfile.h"
#include "common/format.h"
#include "common/sysfile.h"
#include "decayfit/core/fitcontext.h"
#include "decayfit/files/tables.h"

namespace decayfit {

// Results written into the decay file being read would corrupt it, and corrected decays would be
// read again as its next decays.
using common::SameFile;

// Appends text to file (created when missing) and closes it; false and err on failure.
bool AppendToFile(const std::string& file, const std::string& text, std::string& err);

struct SaveError {
  std::string file, error;   // empty file: no error
  bool decayFailed = false;  // the corrected decay was not written (the decay file said why)
};

// wahn.txt and tpl.txt kept open and locked for a whole batch run.
struct TableFiles {
  common::RunFile wahn{kWahnFile}, tpl{kTplFile};
};

// prot may be null (no protocol open); the decay is written when dec.isOpen(), and once it
// is written lastMr becomes its MR number. Every text goes in whole or not at all. Without
// tables, wahn.txt and tpl.txt are opened for this result alone.
SaveError SaveResult(common::OutFile* prot, const std::string& protName, common::DecWriter& dec,
                     const common::DecayRecord& rec, FitContext& fc, int16_t& lastMr,
                     TableFiles* tables = nullptr);
// The same from the result line and values of a fit made before (by a batch run's threads).
SaveError SaveResult(common::OutFile* prot, const std::string& protName, common::DecWriter& dec,
                     const common::DecayRecord& rec, const std::string& resultLine, const FitValues& values,
                     int16_t& lastMr, TableFiles* tables = nullptr);

}  // namespace decayfit
