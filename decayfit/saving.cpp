#include "decayfit/saving.h"

#include "decayfit/tables.h"

namespace decayfit {

bool AppendToFile(const std::string& file, const std::string& text, std::string& err) {
  common::OutFile out;
  if (out.OpenAppend(file) && out.Write(text) && out.Close()) return true;
  err = out.error();
  return false;
}

SaveError SaveResult(common::OutFile* prot, const std::string& protName, common::DecFile& dec,
                     const common::DecayRecord& rec, FitContext& fc, int16_t& lastMr) {
  if (prot != nullptr && !prot->Write(fc.ResultLine())) return {protName, prot->error()};
  // lastMr proposes where the next session starts: it moves only when the decay is on disk.
  if (dec.decWriteOpen && dec.WriteDecay(rec, false)) lastMr = rec.mrNr;
  const FitValues v = fc.Values();
  std::string err;
  if (!AppendToFile(kWahnFile, WahnLines(rec, v), err)) return {kWahnFile, err};
  if (!AppendToFile(kTplFile, TplLine(rec, v), err)) return {kTplFile, err};
  return {};
}

}  // namespace decayfit
