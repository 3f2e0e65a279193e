#include "decayfit/batch.h"

#include <string>
#include <string_view>

#include "decayfit/fitcontext.h"
#include "decayfit/fitresult.h"
#include "decayfit/saving.h"
#include "decayfit/tables.h"

namespace decayfit {

namespace {

std::string_view WithoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

int RunBatch(const BatchOptions& o, std::ostream& out, std::ostream& err) {
  common::DecFile dec([&err](common::DecMsg, std::string_view line) { err << line << "\n"; });
  dec.decReadName = o.file;
  dec.OpenDecRead();
  if (!dec.decReadOpen) {
    err << "decayfit: no decay in " << o.file << "\n";
    return 2;
  }
  common::DecayRecord rec;
  FitContext fc(rec, dec);
  if (o.start) fc.startPkt = *o.start;
  if (o.free)
    for (size_t j = 1; j <= 7; ++j) fc.freigabe[j] = (*o.free)[j] ? 1 : 0;
  fc.tAnf = o.tAnfMs / 1000.0f;
  fc.tEnde = o.tEndeMs / 1000.0f;

  common::OutFile prot;
  auto failed = [&](const std::string& file, const std::string& e) {
    err << "decayfit: " << file << ": " << e << "\n";
    return 2;
  };
  if (o.save) {
    if (!prot.OpenAppend(o.protName) || !prot.Write(ProtocolHeading(o.day, o.month, o.year)) || !prot.Write("lesen aus " + o.file + "\r\n"))
      return failed(o.protName, prot.error());
    dec.decWriteName = o.updName;
    dec.OpenDecWrite(dec.rawChannels);
    if (dec.decWriteOpen && !prot.Write("ugnd-korrigiert schreiben nach " + o.updName + "\r\n"))
      return failed(o.protName, prot.error());
  }

  int code = 0;
  int16_t lastMr = 0;
  std::string lines;
  while (dec.decReadOpen) {
    if (dec.nextMrNr < o.mrFrom || dec.nextMrNr > o.mrTo) {
      dec.SkipDecay();
      continue;
    }
    if (!dec.ReadDecay(rec)) break;
    fc.LoadDecay();
    long double* p = fc.params();
    for (int j = 1; j <= 7; ++j) p[j] = fc.startPkt[static_cast<size_t>(j)];
    fc.FindWindow();
    std::string msg = fc.WindowUsable() ? fc.Fit(nullptr) : std::string(kMsgNoWindow) + "\r\n";
    if (fc.gefittet) {
      fc.SubtractBackground(dec.decWriteOpen);
      lines += WithoutLineEnd(fc.ResultLine());
      lines += '\n';
      if (!fc.errorsOk) err << common::FormatDecayId(rec.diskNr, rec.mrNr) << ": " << kMsgNoErrors << "\n";
      if (o.save) {
        SaveError e = SaveResult(&prot, o.protName, dec, rec, fc, lastMr);
        if (!e.file.empty()) return failed(e.file, e.error);
      }
    } else {
      code = 1;
      lines += common::FormatDecayId(rec.diskNr, rec.mrNr);
      lines += ": ";
      lines += WithoutLineEnd(msg);
      lines += '\n';
      if (o.save && !prot.Write(msg))
        return failed(o.protName, prot.error());
    }
    if (lines.size() > 1 << 16) {
      out << lines;
      lines.clear();
    }
  }
  out << lines << std::flush;
  if (o.save && !prot.Close()) return failed(o.protName, prot.error());
  return code;
}

}  // namespace decayfit
