#include "acquire/measure/measure.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "acquire/shared/colours.h"
#include "acquire/commands/protocol.h"
#include "acquire/hw/sweeps.h"
#include "common/format.h"
#include "kit/keycode.h"

namespace acquire {

namespace {
using common::TrimLeft;
using common::FormatReal;

// A pixel coordinate from a real, pinned far outside the screen (the graph clips it).
int Px(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(v);  // truncates
}

constexpr int64_t kIdleMs = 1;  // between two looks at the keyboard and the card
constexpr double kKeyMarginS = 1;  // a key during the run is taken with more than this left before the next flash

// The plot: the key y keeps its decades in this range; a decade in the natural logarithm as the
// plot scales it; a channel with fewer counts is drawn below the plot; the gap in pixels between
// the two labels top right.
constexpr float kMinDecades = 0.2f, kMaxDecades = 5.0f;
constexpr double kLnDecade = 2.3;
constexpr double kFewestCountsShown = 0.001;
constexpr int kLabelGapPx = 9;

// A decay measured well enough affords a sweep twice as long, which covers more of it: the
// evaluation window ends at its usual end or later, enough sweeps are summed, the rate is a real
// one (never an error code), the signal-to-noise ratio over the sweeps so far is high, and the
// sweep is still shorter than a few lifetimes.
constexpr int kMinSweepsToLengthen = 9;      // more sweeps than this summed
constexpr double kMinSnToLengthen = 60;      // S/N over the sweeps so far above this
constexpr double kMaxSweepInLifetimes = 10;  // the sweep shorter than this many lifetimes (1/wAnf)

bool AffordsLongerSweep(const common::ChannelLayout& lay, const common::DecayRecord& rec, const Evaluation& ev) {
  return ev.evalTo >= lay.lastChan - kEvalEndBeforeLast && rec.sweeps > kMinSweepsToLengthen && ev.wAnf > 0 &&
         std::sqrt(rec.sweeps / static_cast<double>(ev.wAnf)) * ev.snRatio > kMinSnToLengthen &&
         lay.rawChannels * static_cast<double>(rec.dwellTime) < kMaxSweepInLifetimes / ev.wAnf;
}

// Microseconds of a duration in seconds, held far inside the clock's range.
int64_t UsFrom(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<int64_t>(std::min(seconds, 1e12) * 1e6);
}
}  // namespace

std::string TimeAxisLabel(float tMax) {
  if (tMax >= 1) return FormatReal(tMax, 0, 1);
  std::string t = FormatReal(tMax, 0, 3);
  return t.rfind("0.", 0) == 0 ? "  " + t.substr(2) : t;
}

Measurement::Measurement(MeasureDevices d, MeasureState st)
    : s_(d.s), prompt_(d.prompt), g_(d.graph), hw_(d.hw), timer_(d.timer), st_(st) {}

bool Measurement::Start() {
  if (!g_.enterGraphics()) {
    s_.screen.writeLine(g_.errorText());
    s_.screen.writeLine("RETURN");
    while (s_.keys().readKey() != kit::kEnter) {
    }
    return false;
  }
  g_.leaveGraphics();
  s_.atExit([this] { LeavePlot(); });
  yDecades = kDecadesAtStart;
  tMax = kTMaxAtStart;
  ev.evalFrom = kEvalFromAtStart;
  ev.evalTo = static_cast<uint8_t>(st_.layout.lastChan - kEvalEndBeforeLast);
  return true;
}

void Measurement::Bell() { s_.screen.write("\a"); }

void Measurement::LeavePlot() {
  if (g_.inGraphics()) g_.leaveGraphics();
}

void Measurement::StartRun() {
  if (hooks.showActuals) hooks.showActuals();
  if (hooks.startN2Flush) hooks.startN2Flush();
  if (st_.measState == MeasState::Restart) timer_.clock().sleepMs(kRestartPauseMs);
  st_.measState = MeasState::Running;
  paused = false;
  pictureLine_.clear();
  hw_.ResetMCS();
  st_.rec.sweeps = 0;
  st_.falseTriggers = 0;
  st_.rec.signal.fill(0);
  st_.rec.startTime = TimeOfDayHours(timer_.clock().localTime());
  if (hooks.cellFilled) hooks.cellFilled();
}

void Measurement::ReadSweep() {
  const int n = std::min<int>(st_.layout.rawChannels, common::kMaxRawChannels);
  for (int k = 1; k <= n; ++k) raw_[static_cast<std::size_t>(k)] = hw_.McsCount(k);
}

void Measurement::ProcessSweep() {
  CompressSweeps(raw_.data(), st_.layout, st_.rec, ev);
  EvaluateDecay(st_.layout, st_.rec, ev);
}

std::string Measurement::MeasurementRun() {
  common::DecayRecord& rec = st_.rec;
  const Sollwerte& soll = st_.soll;
  const common::ChannelLayout& lay = st_.layout;
  FlashCycle fc{hw_, timer_, [this] { Bell(); }};
  kit::Keyboard& keys = s_.keys();
  const double period = 1.0 / soll.sollBlFrequ;
  // A dwell time or length the card cannot do starts nothing (the last run stays as it was).
  McsDividers dividers;
  if (std::string why = ComputeMcsDividers(rec.dwellTime, static_cast<uint16_t>(std::max<int>(0, lay.rawChannels)), dividers);
      !why.empty()) {
    s_.screen.writeLine(why);
    return why;
  }
  std::string refused;
  StartRun();
  while (st_.measState == MeasState::Running) {
    const FireResult fr = FireSweep(fc, rec.dwellTime, lay.rawChannels, soll.sollBlFrequ, st_.falseTriggers);
    if (fr.outcome == FireOutcome::FalseTriggers) {
      st_.measState = MeasState::FalseTriggers;
      break;
    }
    if (fr.outcome == FireOutcome::Refused) {
      // The card was not programmed: no run on an unprogrammed card.
      st_.measState = MeasState::Nothing;
      refused = "Messung nicht gestartet (MCS)";
      break;
    }
    bool processed = false, first = true;
    double elapsed = 0;
    // Seconds since the flash on the clock: a flash period may be longer than the hour stamps
    // measure. The sweep ends, and the next flash is due, at these moments.
    kit::Clock& clock = timer_.clock();
    auto since = [&] { return static_cast<double>(clock.nowUs() - fr.us) / 1e6; };
    const int64_t sweepEndUs = fr.us + UsFrom(lay.rawChannels * static_cast<double>(rec.dwellTime));
    const int64_t nextFlashUs = fr.us + UsFrom(period);
    do {
      elapsed = since();
      if (keys.keyPressed() && (first || elapsed + kKeyMarginS < period)) {
        HandleRunKey();
        if (st_.measState == MeasState::Restart) {
          StartRun();
          break;
        }
      } else if (first && rec.sweeps == soll.sollSweeps - kBellBeforeEnd) {
        Bell();
      }
      first = false;
      if (!processed && !hw_.SweepRunning()) {
        ++rec.sweeps;
        ReadSweep();
        ProcessSweep();
        processed = true;
        Show();
        if (rec.sweeps >= soll.sollSweeps) {
          st_.measState = MeasState::Complete;
          break;
        }
      }
      if (processed && AffordsLongerSweep(lay, rec, ev)) {
        rec.dwellTime *= 2;
        st_.measState = MeasState::Restart;
        StartRun();
        break;
      }
      elapsed = since();
      if (!(processed && (elapsed > period || st_.measState == MeasState::Aborted)))
        clock.idleUntilUs(processed ? nextFlashUs : sweepEndUs, kIdleMs);
    } while (!(processed && (elapsed > period || st_.measState == MeasState::Aborted)));
    if (st_.measState == MeasState::Aborted) break;
  }
  LeavePlot();
  return refused;
}

void Measurement::ShowRunText() {
  LeavePlot();
  kit::Screen& sc = s_.screen;
  const common::DecayRecord& r = st_.rec;
  const common::ChannelLayout& lay = st_.layout;
  const Sollwerte& soll = st_.soll;
  sc.textAttr = colours::kText;
  sc.clrScr();
  const bool running = st_.measState == MeasState::Running;
  if (running) {
    std::string l = "in Arbeit: " + common::FormatDecayId(r.diskNr, r.mrNr);
    auto gas = [&l](const char* open, const std::string& name, float want, float c) {
      if (want > 0) l += open + name + "]" + FormatReal(c / 1e12, 7, 2);
    };
    gas("    [", r.nameReakt, soll.sollcReakt, r.cReakt);
    gas("  [", r.nameScav, soll.sollcScav, r.cScav);
    gas("  [", r.nameReakt3, soll.sollcReakt3, r.cReakt3);
    sc.writeLine(l);
  }
  sc.writeLine("Sweeps:" + FormatReal(r.sweeps, 4, 0) + " von" + FormatReal(soll.sollSweeps, 4, 0) +
               FormatReal(st_.falseTriggers, 4, 0) + " Fehltrigger");
  sc.writeLine("   (Abbruch nach " + std::to_string(kFalseTriggersInRow) + " FehlTr. in Folge)");
  const double sweepS = lay.rawChannels * static_cast<double>(r.dwellTime);
  sc.writeLine("y-Koord:" + FormatReal(yDecades, 4, 1) + " Dekaden");
  sc.writeLine("t-Koord:" + FormatReal(tMax, 5, 2) + " von" + FormatReal(sweepS, 5, 2) + " Sek. dargestellt");
  sc.writeLine(std::to_string(lay.rawChannels) + " Kanäle à" + FormatReal(r.dwellTime, 9, 6) +
               " Sek. komprimiert auf Intervalle " + std::to_string(lay.firstChan) + ".." + std::to_string(lay.lastChan));
  sc.writeLine("Auswertungsintervalle ]" + std::to_string(ev.evalFrom) + "," + std::to_string(ev.evalTo) + "] = [" +
               FormatReal(lay.chanEnd[ev.evalFrom] * static_cast<double>(r.dwellTime) * 1000, 0, 1) + "," +
               FormatReal(lay.chanEnd[ev.evalTo] * static_cast<double>(r.dwellTime) * 1000, 0, 0) + "] ms");
  if (r.sweeps > 0) {
    sc.writeLine("Signal:" + FormatReal(ev.signalAmp / 1000, 4, 0) + "   Untergrund:" + FormatReal(r.bgRate / 1000, 4, 0) +
                 " kHz,   wAnf: " + FormatReal(ShownRate(ev), 0, 1) + "/s");
    if (r.bgRate >= kMinBackgroundPerS) {
      if (ev.signalAmp > 0) {
        if (soll.sollSweeps == r.sweeps + kBellBeforeEnd)
          sc.writeLine("letzte 5 Sweeps, guck nochmal hin, gleich wirds weggespeichert");
        sc.writeLine("Signal/Untergrund:" + FormatReal(ev.signalAmp / r.bgRate, 6, 1));
        sc.writeLine("S/N  (dt = 1 s) :" + FormatReal(ev.snRatio, 6, 1));
        if (ev.wAnf > 0) {
          for (int n : {static_cast<int>(r.sweeps), static_cast<int>(soll.sollSweeps)})
            sc.writeLine("S/N  (" + FormatReal(n, 3, 0) + "/wAnf) :" +
                         FormatReal(std::sqrt(n / static_cast<double>(ev.wAnf)) * ev.snRatio, 6, 1));
        }
      }
    } else {
      sc.writeLine("ugnd<0.2kHz, MW-Lampe ist wohl aus, kein ugnd-Abzug!");
    }
  }
  sc.writeLine("d: toggle Darstellung    t,y: Achsen bis     a,e: Auswertungsbereich");
  if (running) {
    sc.write("r: restart Messung       ESC: Abbruch        p: toggle ");
    if (paused) sc.textAttr = colours::kPaused;
    sc.write("Pause");
    sc.textAttr = colours::kText;
    sc.writeLine();
    sc.writeLine("i: ZeigeIstWerte");
    if (!pictureLine_.empty()) sc.writeLine(pictureLine_);
  } else {
    sc.writeLine("    andere Taste: zurück");
  }
}

void Measurement::SavePictureOfTheRun() {
  PlotRun();
  LeavePlot();  // written as the next picture file
  const std::string path = g_.lastPicture();
  pictureLine_ = path.empty() ? std::string() : "d: Grafik gespeichert: " + path + " (" +
                                                    std::to_string(st_.rec.sweeps) + " Sweeps)";
}

void Measurement::PlotRun() {
  const common::DecayRecord& r = st_.rec;
  const common::ChannelLayout& lay = st_.layout;
  if (g_.inGraphics()) g_.clearDevice();
  else if (!g_.enterGraphics()) return;
  const double w = g_.maxX(), h = g_.maxY(), dwell = r.dwellTime;
  g_.setColor(kit::colour::White);
  g_.line(0, 0, g_.maxX(), 0);
  g_.line(0, 0, 0, g_.maxY());
  g_.setTextJustify(kit::HJust::Left, kit::VJust::Bottom);
  g_.outTextXY(2, g_.maxY(), FormatReal(yDecades, 3, 1));
  g_.setTextJustify(kit::HJust::Right, kit::VJust::Top);
  g_.outTextXY(g_.maxX(), 2, TimeAxisLabel(tMax));
  const std::string wl =
      ev.error != EvalError::None ? FormatReal(ShownRate(ev), 0, 0) : TrimLeft(common::FormatValueError(ev.wAnf, 0));
  g_.outTextXY(g_.maxX(), 2 + g_.textHeight("M") + kLabelGapPx, wl);
  const double yScale = h / (kLnDecade * yDecades);
  g_.setColor(kit::colour::Yellow);
  bool firstPoint = true;
  for (int i = lay.firstChan; i <= lay.lastChan; ++i) {
    if (!(lay.chanEnd[static_cast<std::size_t>(i)] * dwell < tMax)) continue;
    const int width = lay.chanEnd[static_cast<std::size_t>(i)] - lay.chanEnd[static_cast<std::size_t>(i - 1)];
    const double t = (lay.chanEnd[static_cast<std::size_t>(i - 1)] + lay.chanEnd[static_cast<std::size_t>(i)]) * dwell / 2;
    const double s = r.signal[static_cast<std::size_t>(i)];
    const int x = Px(t / tMax * w);
    const int y = s < kFewestCountsShown ? Px(2 * h) : Px((ev.logMaxRate - std::log(s / width / dwell)) * yScale);
    if (firstPoint) g_.moveTo(x, y);
    else g_.lineTo(x, y);
    firstPoint = false;
  }
  if (ev.error == EvalError::None && ev.signalAmp > 0) {
    g_.setColor(kit::colour::LightRed);
    auto fy = [&](double t) { return Px((ev.logMaxRate - std::log(ev.signalAmp) + ev.wAnf * t) * yScale); };
    const double ta = lay.chanEnd[ev.evalFrom] * dwell, te = lay.chanEnd[ev.evalTo] * dwell;
    g_.line(Px(ta / tMax * w), fy(ta), Px(te / tMax * w), fy(te));
  }
  kit::Caption cap;
  cap.lines.push_back("acquire: Messung " + TrimLeft(common::FormatDecayId(r.diskNr, r.mrNr)) + ", " +
                      std::to_string(r.sweeps) + " Sweeps, Breite " + FormatReal(tMax, 0, 3) + " s, " +
                      FormatReal(yDecades, 0, 1) + " Dekaden");
  cap.legend = {{kit::colour::Yellow, "Zählrate der Kanäle", false}, {kit::colour::LightRed, "monoexp. Auswertung", false}};
  g_.setCaption(cap);
  g_.present();
}

bool Measurement::ReadPositive(const char* prompt, float& v, const char* high) {
  std::string text = TrimLeft(FormatReal(v, 0, 3));
  for (;;) {
    const float x = prompt_.ReadRealInRange(prompt, "0", high, text);
    if (x > 0) {
      v = x;
      return true;
    }
    prompt_.PressEscLine("größer als 0!");
  }
}

const std::map<uint8_t, Measurement::RunKeyAction>& Measurement::RunKeys() {
  static const std::map<uint8_t, RunKeyAction> keys{
      {'d', {true, false, &Measurement::ToggleDisplay}},
      {'i', {true, true, &Measurement::ShowActualsUntilKey}},
      {'t', {true, true, &Measurement::AskTimeAxis}},
      {'y', {true, true, &Measurement::AskDecades}},
      {'a', {true, true, &Measurement::AskEvalFrom}},
      {'e', {true, true, &Measurement::AskEvalTo}},
      {'p', {false, false, &Measurement::TogglePause}},
      {'r', {false, true, &Measurement::RequestRestart}},
      {kit::chr::Esc, {false, true, &Measurement::EndRunOrView}},
  };
  return keys;
}

void Measurement::HandleRunKey() {
  const MeasState& ms = st_.measState;
  if (ms == MeasState::Nothing) return;
  if (ms == MeasState::Complete || ms == MeasState::Saved) {
    Show();
    paused = true;
  }
  const auto& actions = RunKeys();
  kit::Keyboard& keys = s_.keys();
  do {
    if (g_.inGraphics()) g_.waitingForInput("weiter mit einer Taste");
    const kit::Key k = keys.readKey();
    auto it = actions.find(k.ch);  // an extended key (ch 0) has no action
    // After the run only the view keys work; every other key ends the view like Esc.
    if (ms != MeasState::Running && (it == actions.end() || !it->second.view)) it = actions.find(kit::chr::Esc);
    if (it == actions.end()) continue;
    const RunKeyAction& a = it->second;
    if (graphView && a.leavesPlot) LeavePlot();
    switch ((this->*a.act)()) {
      case KeyOutcome::Redraw: Show(); break;
      case KeyOutcome::Stop: paused = false; break;
      case KeyOutcome::None: break;
    }
  } while (paused);
}

Measurement::KeyOutcome Measurement::ToggleDisplay() {
  if (st_.measState == MeasState::Running && g_.savesPictures()) SavePictureOfTheRun();
  else graphView = !graphView;
  return KeyOutcome::Redraw;
}

Measurement::KeyOutcome Measurement::ShowActualsUntilKey() {
  if (hooks.showActuals) hooks.showActuals();
  s_.screen.write(">>>any key<<<");
  s_.keys().readKey();
  return KeyOutcome::Redraw;
}

Measurement::KeyOutcome Measurement::AskTimeAxis() {
  ReadPositive("t-Achse darstellen bis [s]: ", tMax, "1E6");
  return KeyOutcome::Redraw;
}

Measurement::KeyOutcome Measurement::AskDecades() {
  std::string text = TrimLeft(FormatReal(yDecades, 0, 1));
  yDecades = std::clamp(prompt_.ReadRealInRange("y-Achse, Anz. Dekaden (.2-5): ", "-1E6", "1E6", text), kMinDecades, kMaxDecades);
  return KeyOutcome::Redraw;
}

// A time beyond the sweep has no channel: it is asked again. The bound is the sweep's end
// rounded to the micro second, so a time up to it that no channel end reaches is the last
// channel.
Measurement::KeyOutcome Measurement::AskEvalFrom() {
  const common::ChannelLayout& lay = st_.layout;
  const double dwell = st_.rec.dwellTime;
  std::string text;
  const std::string end = TrimLeft(FormatReal(lay.chanEnd[lay.lastChan] * dwell * 1000, 0, 3));
  const double v = prompt_.ReadRealInRange("monoexp. auswerten von [ms]: ", "-1E6", end, text);
  int from = lay.lastChan;
  for (int i = lay.firstChan; i <= lay.lastChan; ++i) {
    if (lay.chanEnd[static_cast<std::size_t>(i)] * dwell >= v / 1000) {
      from = i;
      break;
    }
  }
  ev.evalFrom = static_cast<uint8_t>(from);
  EvaluateDecay(lay, st_.rec, ev);
  return KeyOutcome::Redraw;
}

Measurement::KeyOutcome Measurement::AskEvalTo() {
  const common::ChannelLayout& lay = st_.layout;
  const double dwell = st_.rec.dwellTime;
  std::string text;
  const double v = prompt_.ReadRealInRange("monoexp. auswerten bis [ms]: ", "-1E6", "1E9", text);
  int to = lay.firstChan;
  for (int i = lay.firstChan; i <= lay.lastChan; ++i)
    if (lay.chanEnd[static_cast<std::size_t>(i)] * dwell <= v / 1000) to = i;
  ev.evalTo = static_cast<uint8_t>(to);
  EvaluateDecay(lay, st_.rec, ev);
  return KeyOutcome::Redraw;
}

Measurement::KeyOutcome Measurement::TogglePause() {
  paused = !paused;
  return KeyOutcome::Redraw;
}

Measurement::KeyOutcome Measurement::RequestRestart() {
  st_.measState = MeasState::Restart;
  return KeyOutcome::None;
}

// Esc during the run aborts it (a paused run then waits for one more key); after the run it
// ends the view.
Measurement::KeyOutcome Measurement::EndRunOrView() {
  if (hw_.SweepRunning()) s_.screen.writeLine("Moment ...");
  if (st_.measState != MeasState::Running) return KeyOutcome::Stop;
  st_.measState = MeasState::Aborted;
  return KeyOutcome::None;
}

}  // namespace acquire
