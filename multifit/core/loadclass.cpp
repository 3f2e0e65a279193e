#include "multifit/core/loadclass.h"

#include <cmath>

#include "common/format.h"
#include "common/sysfile.h"
#include "multifit/core/files.h"

namespace multifit {

namespace {

constexpr const char* kCrLf = "\r\n";
const std::string kClassFull = "Warnung:  Klasse voll (" + std::to_string(kMaxCurves) + " Kurven), ";

}  // namespace

void LoadDialog::PtEnvUnreadable(const std::string& why) {
  Write(std::string(kPtEnvName) + " nicht ganz lesbar (" + why + "), sonst Defaults\r\n");
}

void ClassLoader::ReadPtEnv() {
  PtWindows w;  // built-in defaults
  std::string text, why;
  const common::ReadStatus st = common::ReadRegularFile(kPtEnvName, text, &why, kPtEnvMaxBytes);
  if (st == common::ReadStatus::ok) why = ParsePtEnv(text, w);
  if (st != common::ReadStatus::missing && !why.empty()) ask_.PtEnvUnreadable(why);
  mem_.overview = w.overview;
  mem_.selection = w.selection;
}

LoadOutcome ClassLoader::Run() {
  if (mem_.curveCount >= 1 && ask_.AskYesNo(kNextClassQuestion, true)) return NextClass();
  if (!common::FileExists(file_)) file_ = ".dec";
  // The name whole (a cut one would name another file); never a file the program writes.
  for (;;) {
    const std::string name = ask_.EditLine("aus welchem File? ", file_);
    const std::string refused = ask_.RefusedAsInput(name);
    if (refused.empty()) {
      file_ = name;
      break;
    }
    ask_.Write(refused + "\r\n");
  }
  if (!dec_.Open(file_)) {
    ask_.Write("File not found\r\n");
    return LoadOutcome::NoFile;
  }
  ReadPtEnv();
  if (!(ask_.AskYesNo(kOverviewQuestion, false) && Overview())) {
    ask_.Write("editiere Auswahlkriterien (p/mbar, T/K):\r\n");
    SelectionWindow& s = mem_.selection;
    s.pLow = ask_.ReadReal("pLow ", s.pLow);
    s.pHigh = ask_.ReadReal("pHigh", s.pHigh);
    s.Tlow = ask_.ReadReal("Tlow ", s.Tlow);
    s.Thigh = ask_.ReadReal("Thigh", s.Thigh);
  }
  if (writePtEnv) {
    std::string err;
    if (!common::WriteFileAtomic(kPtEnvName, FormatPtEnv({mem_.overview, mem_.selection}), &err))
      ask_.Fatal(kPtEnvName, err);
  }
  const int16_t from = ask_.ReadMr("ab MR */nn", dec_.nextMrNr());
  while (dec_.nextMrNr() < from && dec_.isOpen()) dec_.Skip();
  StartClass();
  while (!ask_.KeyWaiting() && dec_.isOpen() && mem_.curveCount < kMaxCurves) {
    if (!ReadIntoSlot0()) break;
    if (mem_.InsideWindow(dec_.layout())) ask_.Write(common::FormatDecayId(mem_.slot[0].decay.diskNr, mem_.slot[0].decay.mrNr) + kCrLf);
  }
  // A full class: the decays of the window that did not fit in are counted to the end of the
  // file (which a smaller class reads anyway), so that the summary can say how many.
  if (mem_.curveCount == kMaxCurves && dec_.isOpen()) {
    long more = 0;
    bool whole = true;  // counted to the end (no key, no damaged decay)
    common::DecayRecord& d = mem_.slot[0].decay;
    while (dec_.isOpen()) {
      if (ask_.KeyWaiting() || !dec_.Read(d)) {
        whole = false;
        break;
      }
      if (mem_.selection.Contains(d)) ++more;
    }
    if (more > 0)
      fullLine_ = kClassFull + std::string(whole ? "" : "mindestens ") +
                  std::to_string(more) + " weitere im Fenster nicht eingelesen" + kCrLf;
  }
  return EndClass();
}

bool ClassLoader::ReadIntoSlot0() {
  mem_.slot[0].mark = dec_.Mark();
  return dec_.Read(mem_.slot[0].decay);
}

// A pressure of the overview: above 0 (its logarithm is the axis) and not equal to the other
// bound of the axis.
float ClassLoader::ReadPressure(std::string_view prompt, float def, const float* differentFrom) {
  for (;;) {
    const float p = ask_.ReadReal(prompt, def);
    if (!(p > 0)) {
      ask_.Write("\agrößer als 0!\r\n");
    } else if (differentFrom != nullptr && std::log(p) == *differentFrom) {
      ask_.Write("\aungleich pLow!\r\n");
    } else {
      return p;
    }
  }
}

bool ClassLoader::Overview() {
  ask_.Write("xAchse(log): p/mbar\r\n");
  ask_.Write("yAchse(lin): T/K\r\n");
  OverviewWindow& o = mem_.overview;
  if (ask_.AskYesNo("Bildausschnitt editieren ", false)) {
    o.lnLow = std::log(ReadPressure("pLow ", std::exp(o.lnLow), nullptr));
    o.lnHigh = std::log(ReadPressure("pHigh", std::exp(o.lnHigh), &o.lnLow));
    o.Tlow = ask_.ReadReal("Tlow ", o.Tlow);
    const float thigh = o.Thigh;  // offered again after a refused answer
    for (;;) {
      o.Thigh = ask_.ReadReal("Thigh", thigh);
      if (o.Thigh != o.Tlow) break;
      ask_.Write("\aungleich Tlow!\r\n");
    }
  }
  if (!ask_.ShowOverview(mem_, dec_)) return false;
  dec_.Open(file_);  // the file starts over
  return true;
}

// The class goes on after the last curve by its place in the file, so that a repeated
// identifier cannot bring back an earlier class, and no class reads the file from its start.
// Only a file that changed since is searched from its start for the identifier.
LoadOutcome ClassLoader::NextClass() {
  const CurveEntry& last = mem_.curve(mem_.curveCount);
  if (!dec_.OpenAt(last.mark)) {
    const common::DecayRecord& l = last.decay;
    while (dec_.isOpen() && !(dec_.nextDiskNr() == l.diskNr && dec_.nextMrNr() == l.mrNr)) dec_.Skip();
  }
  if (dec_.isOpen()) dec_.Skip();
  common::DecayRecord& d = mem_.slot[0].decay;
  if (!dec_.isOpen() || !ReadIntoSlot0()) {
    dec_.Close();
    ask_.Write("keine weiteren Kurven\r\n");
    return LoadOutcome::NoMoreCurves;
  }
  SelectionWindow& s = mem_.selection;
  s.pLow = 0.8f * d.pZelle;
  s.pHigh = 1.2f * d.pZelle;
  s.Tlow = d.TZelle - 5.0f;
  s.Thigh = d.TZelle + 5.0f;
  StartClass();
  bool unread = false;  // slot 0 holds a decay read after the last one taken
  while (mem_.curveCount != kMaxCurves) {
    unread = false;
    if (!mem_.InsideWindow(dec_.layout())) break;
    ask_.Write(common::FormatDecayId(d.diskNr, d.mrNr) + kCrLf);
    if (!dec_.isOpen() || ask_.KeyWaiting()) break;
    if (!ReadIntoSlot0()) break;
    unread = true;
  }
  // A full class whose run goes on: the rest is the next class (counting the whole run here
  // would read it once per class).
  if (mem_.curveCount == kMaxCurves && unread && mem_.selection.Contains(d))
    fullLine_ = kClassFull + "weitere folgen ab" + common::FormatDecayId(d.diskNr, d.mrNr) + kCrLf;
  return EndClass();
}

void ClassLoader::StartClass() {
  mem_.StartClass();
  fullLine_.clear();
  ask_.Write(std::string("\n\r") + "einlesen:  (Abbruch mit Taste)" + kCrLf);
  ask_.DiscardKeys();
}

LoadOutcome ClassLoader::EndClass() {
  dec_.Close();
  if (ask_.KeyWaiting()) {
    ask_.DiscardKeys();
    if (mem_.curveCount == 0) {
      ask_.Write("\a");
      return LoadOutcome::Aborted;
    }
    ask_.ShowAndLog(std::string("Einlesen abgebrochen") + kCrLf);
  } else if (mem_.curveCount == 0) {
    ask_.Write(std::string("nix, keine so eine da, leider") + kCrLf);
    return LoadOutcome::Empty;
  }
  mem_.FinishClass();
  const ClassStats& st = mem_.stats;
  const common::DecayRecord& first = mem_.curve(1).decay;
  ask_.Dump(common::IntToText(mem_.curveCount) + " Eingabe-Datensätze aus " + file_ + kCrLf);
  ask_.ShowAndLog("p" + common::FormatValueError(st.meanP, 0) + "   T" + common::FormatValueError(st.meanT, -1) +
                  "  maxKonz " + first.nameReakt + common::FormatValueError(st.maxReact, 0) + "  " +
                  first.nameScav + common::FormatValueError(st.maxScav, 0) + kCrLf);
  if (st.pMax - st.pMin > st.pMin / 20)
    ask_.ShowAndLog("Warnung:  pMin=" + common::FormatValueError(st.pMin, -1) + " pMax=" +
                    common::FormatValueError(st.pMax, -1) + kCrLf);
  if (st.Tmax - st.Tmin > 2.0f)
    ask_.ShowAndLog("Warnung:  Tmin=" + common::FormatValueError(st.Tmin, -1) + " Tmax=" +
                    common::FormatValueError(st.Tmax, -1) + kCrLf);
  if (!fullLine_.empty()) ask_.ShowAndLog(fullLine_);
  ask_.ShowAndLog(kCrLf);
  return LoadOutcome::Loaded;
}

}  // namespace multifit
