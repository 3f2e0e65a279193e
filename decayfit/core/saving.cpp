/*
 * Stores one fit result in a fixed order: protocol line, corrected decay, then the wahn and tpl
 * lines. A failed text append ends the call at once with that file's name and error, while a
 * failed decay write is only remembered and reported along with whatever follows. What was already
 * written stays written.
 */
#include "decayfit/core/saving.h"

namespace decayfit {

bool AppendToFile(const std::string& file, const std::string& text, std::string& err) {
  common::OutFile out;
  // The chain stops at the first step that fails, so error() is read right after it.
  if (out.OpenAppend(file) && out.Append(text) && out.Close()) return true;
  err = out.error();
  return false;
}

SaveError SaveResult(common::OutFile* prot, const std::string& protName, common::DecWriter& dec,
                     const common::DecayRecord& rec, FitContext& fc, int16_t& lastMr, TableFiles* tables) {
  return SaveResult(prot, protName, dec, rec, fc.ResultLine(), fc.Values(), lastMr, tables);
}

SaveError SaveResult(common::OutFile* prot, const std::string& protName, common::DecWriter& dec,
                     const common::DecayRecord& rec, const std::string& resultLine, const FitValues& v,
                     int16_t& lastMr, TableFiles* tables) {
  if (prot != nullptr && !prot->Append(resultLine)) return {protName, prot->error()};
  // lastMr proposes where the next session starts: it moves only when the decay is on disk.
  bool decayFailed = false;
  if (dec.isOpen()) {
    if (dec.Write(rec, false)) {
      lastMr = rec.mrNr;
    } else {
      decayFailed = true;
    }
  }
  std::string err;
  if (tables != nullptr) {
    // The list is built before the loop starts, so both texts exist before the first append.
    for (auto [file, text] : {std::pair{&tables->wahn, WahnLines(rec, v)}, std::pair{&tables->tpl, TplLine(rec, v)}})
      if (!file->Append(text)) return {file->path(), file->error(), decayFailed};
    return {{}, {}, decayFailed};
  }
  if (!AppendToFile(kWahnFile, WahnLines(rec, v), err)) return {kWahnFile, err, decayFailed};
  if (!AppendToFile(kTplFile, TplLine(rec, v), err)) return {kTplFile, err, decayFailed};
  return {{}, {}, decayFailed};
}

}  // namespace decayfit
