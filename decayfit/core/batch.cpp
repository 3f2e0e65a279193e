#include "decayfit/core/batch.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/csv.h"
#include "common/format.h"
#include "common/inorder.h"
#include "common/sysfile.h"
#include "decayfit/core/fitcontext.h"
#include "decayfit/model/fitresult.h"
#include "decayfit/core/results.h"
#include "decayfit/core/saving.h"
#include "decayfit/files/tables.h"

namespace decayfit {

namespace {

std::string_view WithoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

int RunBatch(const BatchOptions& o, std::ostream& out, std::ostream& err) {
  // While decays are read ahead of the fits, the reader's messages wait for the lines before them.
  std::string* readerMessages = nullptr;
  const common::DecMessageSink sink = [&err, &readerMessages](common::DecMsg, std::string_view line) {
    if (readerMessages != nullptr) {
      *readerMessages += line;
      *readerMessages += '\n';
    } else {
      err << line << "\n";
    }
  };
  common::DecReader dec(sink);
  common::DecWriter upd(sink);  // the background-corrected decays, in the layout of the file read
  dec.Open(o.file);
  if (!dec.isOpen()) {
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
  FitContext fc(rec, dec.layout());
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
    if (!upd.Open(o.updName, dec.layout().rawChannels)) return 2;  // the decay file has said why
    if (!prot.OpenAppend(o.protName) || !prot.HoldLock() ||
        !prot.Append(ProtocolHeading(o.day, o.month, o.year) + "lesen aus " + o.file + "\r\n" +
                     "ugnd-korrigiert schreiben nach " + o.updName + "\r\n"))
      return stop(o.protName, prot.error());
  }

  int code = 0;
  int stopCode = -1;  // set when the run stops on a file that cannot be written
  int16_t lastMr = 0;
  const bool corrected = upd.isOpen();
  // Each decay is read and its results given out in the file's order, in this thread; the
  // fits between run on the jobs' threads, a chunk of decays at a time, each thread with a fit
  // context of its own. An item holds what the output needs.
  struct Item {
    common::DecayRecord rec;  // after the fit: as the fit context left it (background subtracted)
    std::string msg, resultLine, csvRow;
    FitValues values;
    bool gefittet = false, errorsOk = true;
    std::string before;  // the reader's messages while this decay was read
  };
  struct Slot {
    std::vector<std::unique_ptr<Item>> items;  // made when first needed, so a short file costs little
    size_t count = 0;                          // items filled
  };
  const int jobs = common::JobsOrCores(o.jobs);
  const size_t perSlot = jobs > 1 ? 64 : 1;
  std::vector<Slot> slots(jobs > 1 ? 4 * static_cast<size_t>(jobs) : 1);
  std::vector<Slot*> slotRefs;
  for (Slot& s : slots) slotRefs.push_back(&s);
  // The fits read the channel layout from a copy: the reader's state beside it changes with
  // every decay read, and sharing its cache lines would slow every thread.
  const common::ChannelLayout layout = dec.layout();
  struct Context {
    common::DecayRecord rec;
    FitContext fc;
    explicit Context(const common::ChannelLayout& l) : fc(rec, l) {}
  };
  std::mutex contextsMutex;
  std::vector<std::unique_ptr<Context>> freeContexts;
  auto takeContext = [&]() {
    std::lock_guard<std::mutex> lock(contextsMutex);
    if (freeContexts.empty()) {
      auto c = std::make_unique<Context>(layout);
      c->fc.startPkt = fc.startPkt;
      c->fc.freigabe = fc.freigabe;
      c->fc.tAnf = fc.tAnf;
      c->fc.tEnde = fc.tEnde;
      return c;
    }
    std::unique_ptr<Context> c = std::move(freeContexts.back());
    freeContexts.pop_back();
    return c;
  };
  auto giveContext = [&](std::unique_ptr<Context> c) {
    std::lock_guard<std::mutex> lock(contextsMutex);
    freeContexts.push_back(std::move(c));
  };
  auto item = [](Slot& s, size_t k) -> Item& {
    if (k == s.items.size()) s.items.push_back(std::make_unique<Item>());
    return *s.items[k];
  };
  bool ended = false;  // the file's end, a damaged decay or a signal
  int signalCode = 0;
  std::string atEnd;  // what is said after the last decay read
  auto readNext = [&](Item& it) {
    while (dec.isOpen()) {
      if (const int sig = o.stopSignal ? o.stopSignal() : 0; sig != 0) {
        atEnd += "decayfit: stopped by signal " + std::to_string(sig) + " before " +
                 common::FormatDecayId(dec.nextDiskNr(), dec.nextMrNr()) + "\n";
        signalCode = 128 + sig;  // the exit code, whatever the fits before it gave
        return false;
      }
      if (dec.nextMrNr() < o.mrFrom || dec.nextMrNr() > o.mrTo) {
        dec.Skip();
        continue;
      }
      return dec.Read(it.rec);
    }
    return false;
  };
  auto next = [&](Slot& s) {
    s.count = 0;
    while (!ended && s.count < perSlot) {
      Item& it = item(s, s.count);
      it.before.clear();
      readerMessages = &it.before;
      if (readNext(it)) {
        ++s.count;
      } else {
        ended = true;
        atEnd = it.before + atEnd;
      }
    }
    readerMessages = nullptr;
    return s.count > 0;
  };
  auto work = [&, corrected](Slot& s) {
    std::unique_ptr<Context> c = takeContext();
    FitContext& f = c->fc;
    for (size_t k = 0; k < s.count; ++k) {
      Item& it = *s.items[k];
      c->rec = it.rec;
      f.LoadDecay();
      long double* p = f.params();
      for (int j = 1; j <= 7; ++j) p[j] = f.startPkt[static_cast<size_t>(j)];
      f.FindWindow();
      it.msg = f.WindowUsable() ? f.Fit(nullptr) : std::string(kMsgNoWindow) + "\r\n";
      f.SubtractBackground(corrected);  // only after a fit that converged
      it.csvRow.clear();
      if (!o.csvName.empty()) common::AppendCsvRow(it.csvRow, kDecayColumns, MakeDecayResult(o.file, c->rec, layout, f, it.msg));
      it.gefittet = f.gefittet;
      it.errorsOk = f.errorsOk;
      if (f.gefittet) {
        it.resultLine = f.ResultLine();
        it.values = f.Values();
      }
      it.rec = c->rec;
    }
    giveContext(std::move(c));
  };
  auto emit = [&](Item& it) {
    const common::DecayRecord& r = it.rec;
    err << it.before;
    csv += it.csvRow;
    if (it.gefittet) {
      lines += WithoutLineEnd(it.resultLine);
      lines += '\n';
      if (!it.errorsOk) err << common::FormatDecayId(r.diskNr, r.mrNr) << ": " << kMsgNoErrors << "\n";
      if (o.save) {
        SaveError e = SaveResult(&prot, o.protName, upd, r, it.resultLine, it.values, lastMr, &tables);
        if (!e.file.empty() || e.decayFailed) {
          stopCode = stop(e.file, e.error);
          return false;
        }
      }
    } else {
      code = 1;
      lines += common::FormatDecayId(r.diskNr, r.mrNr);
      lines += ": ";
      lines += WithoutLineEnd(it.msg);
      lines += '\n';
      if (o.save && !prot.Append(it.msg)) {
        stopCode = stop(o.protName, prot.error());
        return false;
      }
    }
    if (lines.size() > 1 << 16) {
      out << lines;
      lines.clear();
    }
    return true;
  };
  auto done = [&](Slot& s) {
    for (size_t k = 0; k < s.count; ++k)
      if (!emit(*s.items[k])) return false;
    return true;
  };
  common::RunInOrder(jobs, slotRefs, next, work, done);
  if (stopCode >= 0) return stopCode;
  err << atEnd;
  if (signalCode != 0) code = signalCode;
  out << lines << std::flush;
  lines.clear();
  if (o.save) {
    if (!prot.Close()) return stop(o.protName, prot.error());
    for (common::RunFile* f : {&tables.wahn, &tables.tpl})
      if (!f->Close()) return stop(f->path(), f->error());
  }
  // The decays after a damaged one could not be read: the run is not complete.
  if (dec.damaged() && code == 0) code = 1;
  return finish(code);
}

}  // namespace decayfit
