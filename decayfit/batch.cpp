#include "decayfit/batch.h"

#include <string>
#include <string_view>
#include <utility>

#include "common/csv.h"
#include "common/format.h"
#include "common/sysfile.h"
#include "decayfit/fitcontext.h"
#include "decayfit/fitresult.h"
#include "decayfit/results.h"
#include "decayfit/saving.h"
#include "decayfit/tables.h"

namespace decayfit {

namespace {

// Returns a view into the caller's text, so a temporary passed in must be used up within the same
// statement.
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
    if (common::ProbeRegularFile(o.file) == common::ReadStatus::missing) err << "decayfit: " << o.file << " not found\n";
    else err << "decayfit: no decay in " << o.file << "\n";
    return 2;
  }
  if (o.save) {
    // Results written into the file being read would corrupt it (or, for decays, never end).
    const std::pair<std::string, std::string> outputs[] = {
        {o.updName, "--upd " + o.updName}, {o.protName, "--prot " + o.protName}, {kWahnFile, kWahnFile}, {kTplFile, kTplFile}};
    for (const auto& [name, what] : outputs) {
      if (SameFile(name, o.file)) {
        err << "decayfit: " << what << " is the input file\n";
        return 2;
      }
    }
    if (SameFile(o.updName, o.protName)) {
      err << "decayfit: --prot and --upd name the same file\n";
      return 2;
    }
  }
  // The table replaces its file at the end: never one the run reads or appends to.
  if (!o.csvName.empty()) {
    std::vector<std::string> others{o.file};
    if (o.save) others.insert(others.end(), {o.updName, o.protName, kWahnFile, kTplFile});
    for (const std::string& other : others) {
      if (SameFile(o.csvName, other)) {
        err << "decayfit: --csv " << o.csvName << " is " << (other == o.file ? "the input file" : other) << "\n";
        return 2;
      }
    }
  }
  common::DecayRecord rec;
  FitContext fc(rec, dec);
  if (o.start) fc.startPkt = *o.start;
  if (o.free)
    for (size_t j = 1; j <= 7; ++j) fc.freigabe[j] = (*o.free)[j] ? 1 : 0;
  fc.tAnf = o.tAnfMs / 1000.0f;
  fc.tEnde = o.tEndeMs / 1000.0f;

  std::string lines;  // result lines not printed yet
  std::string csv = o.csvName.empty() ? std::string() : common::CsvHeader(kDecayColumns);
  // The table of the fits done: written whole at every end of the run, so a failure is reported.
  auto finish = [&](int code) {
    std::string why;
    if (o.csvName.empty() || common::WriteFileAtomic(o.csvName, csv, &why)) return code;
    err << "decayfit: " << why << "\n";
    return 2;
  };
  // Stops the run: the lines of the fits done so far are printed first.
  auto stop = [&](const std::string& file, const std::string& e) {
    out << lines << std::flush;
    // The file seam's reasons begin with the file's name already.
    if (!file.empty()) err << "decayfit: " << (e.starts_with(file + ": ") ? e : file + ": " + e) << "\n";
    return finish(2);
  };
  // The protocol and the tables stay locked for the run: one write for each decay's lines.
  common::OutFile prot;
  TableFiles tables;
  if (o.save) {
    dec.decWriteName = o.updName;
    if (!dec.OpenDecWrite(dec.rawChannels)) return 2;  // the decay file has said why
    if (!prot.OpenAppend(o.protName) || !prot.HoldLock() ||
        !prot.Append(ProtocolHeading(o.day, o.month, o.year) + "lesen aus " + o.file + "\r\n" +
                     "ugnd-korrigiert schreiben nach " + o.updName + "\r\n"))
      return stop(o.protName, prot.error());
  }

  int code = 0;
  int16_t lastMr = 0;
  while (dec.decReadOpen) {
    if (const int sig = o.stopSignal ? o.stopSignal() : 0; sig != 0) {
      err << "decayfit: stopped by signal " << sig << " before " << common::FormatDecayId(dec.nextDiskNr, dec.nextMrNr) << "\n";
      code = 128 + sig;
      break;
    }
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
    fc.SubtractBackground(dec.decWriteOpen);  // only after a fit that converged
    if (!o.csvName.empty()) common::AppendCsvRow(csv, kDecayColumns, MakeDecayResult(o.file, rec, dec, fc, msg));
    if (fc.gefittet) {
      lines += WithoutLineEnd(fc.ResultLine());
      lines += '\n';
      if (!fc.errorsOk) err << common::FormatDecayId(rec.diskNr, rec.mrNr) << ": " << kMsgNoErrors << "\n";
      if (o.save) {
        SaveError e = SaveResult(&prot, o.protName, dec, rec, fc, lastMr, &tables);
        if (!e.file.empty() || e.decayFailed) return stop(e.file, e.error);
      }
    } else {
      code = 1;
      lines += common::FormatDecayId(rec.diskNr, rec.mrNr);
      lines += ": ";
      lines += WithoutLineEnd(msg);
      lines += '\n';
      if (o.save && !prot.Append(msg)) return stop(o.protName, prot.error());
    }
    if (lines.size() > 1 << 16) {
      out << lines;
      lines.clear();
    }
  }
  out << lines << std::flush;
  lines.clear();
  if (o.save) {
    if (!prot.Close()) return stop(o.protName, prot.error());
    for (common::RunFile* f : {&tables.wahn, &tables.tpl})
      if (!f->Close()) return stop(f->path(), f->error());
  }
  // The decays after a damaged one could not be read: the run is not complete.
  if (dec.decReadDamaged && code == 0) code = 1;
  return finish(code);
}

}  // namespace decayfit
