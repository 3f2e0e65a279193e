/*
 * Converts between measured flows, pressures and temperatures and the concentrations in a gas
 * cell, and drives the hardware to wanted concentrations. The free functions do the arithmetic in
 * both directions; GasMixture feeds them with readings and carries out the result. SetMixture
 * measures, computes targets, ramps, waits for the gas to settle, measures again and corrects with
 * a short ramp. The target flows depend on the vapour pressures and total flow kept from the last
 * ComputeMixture, so the Antoine constants have to be loaded and a mixture computed first. A key
 * left in the buffer cuts short every later wait until a flush.
 */
#include "acquire/gas/gasmix.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/eingabe_text.h"
#include "common/format.h"

namespace acquire {

namespace {
using common::Trim;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr size_t kMessageWidth = 80;          // a message is cut to one line of the screen
constexpr size_t kAntoineNameWidth = 20;      // characters of a substance's name in antoine.dat
constexpr size_t kShownLineWidth = 40;        // characters of a refused line shown in the error
constexpr double kStandardPressure = 1013.0;  // mbar: the flows are standard cubic centimetres

// The ramp of flows and cell pressure to their targets, in seconds: the usual one, a step of
// SollCalc's increments, the longest (the saturator pressure has to rise by more than
// kSaturatorRise first) and the fine correction at the conditions reached.
constexpr float kRampSeconds = 10, kIncrementRampSeconds = 2, kMaxRampSeconds = 20, kFineRampSeconds = 3;
constexpr float kSaturatorRise = 1.1f;
constexpr float kNearlyClosedSccm = 20;  // a flow to be closed that is below this starts from 0
constexpr float kLowRangeMaxMbar = 12;   // a cell pressure below this is set on the 10 mbar gauge
// The summed relative deviations of cell pressure, saturator pressure and total flow beyond
// which the ramp aims at the set values; below, at the conditions as they are.
constexpr double kFarFromTargets = 0.1;
// After the ramp: a closed flow reads below these voltages (then after the fine correction);
// the pressure counts as stable once it stops moving over these seconds (cell, saturator).
constexpr float kClosedVolts = 2.0f, kFineClosedVolts = 0.2f;
constexpr float kStableCellSeconds = 2, kStableSaturatorSeconds = 5;

void Join(std::string& to, const std::string& part) {
  if (part.empty()) return;
  if (!to.empty()) to += ' ';
  to += part;
}

// Three numbers and the rest of the line as the name.
bool ParseAntoineLine(std::string_view line, Antoine& a) {
  std::array<float, 3> v{};
  size_t pos = 0;
  for (float& x : v) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    // std::from_chars accepts a minus sign but no leading plus, so a plus is stepped over here.
    if (pos < line.size() && line[pos] == '+') ++pos;
    double d = 0;
    const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), d);
    // The range is checked while the number is still a double, because converting a value too
    // large for float is undefined.
    if (ec != std::errc() || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    x = static_cast<float>(d);
    pos = static_cast<size_t>(end - line.data());
  }
  // Written only after all three numbers were read, so a refused line leaves the constants in a as
  // they were.
  a.A = v[0];
  a.B = v[1];
  a.C = v[2];
  a.name = common::Cut(line.substr(pos), kAntoineNameWidth);
  return true;
}

// Relies on Flow1 to Flow5 being consecutive in Actual; k counts from 1.
Actual FlowActual(int k) { return static_cast<Actual>(static_cast<int>(Actual::Flow1) + k - 1); }

const char* FlowName(int k) { return kCalibNames[static_cast<size_t>(Index(FlowSig(k)))]; }

// Flow through a saturator with its vapour: f·P/(P − pVapour).
double WithVapour(double f, double P, double pv) { return f == 0 ? 0.0 : f * P / (P - pv); }

// |a/b − 1|, a zero denominator as a large deviation.
double Deviation(double a, double b) {
  if (b == 0) return kInf;
  const double d = std::fabs(a / b - 1.0);
  // A NaN would compare false with kFarFromTargets in SetMixture and pass for "close to the
  // targets"; infinity makes the sum count as far away.
  return std::isfinite(d) ? d : kInf;
}

}  // namespace

float AntoinePressure(const Antoine& a, float T) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(a.A) - a.B / (static_cast<double>(T) + a.C)));
}

bool ParseAntoine(std::string_view text, Antoine& ohq, Antoine& reakt, std::string& err) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos <= text.size() && lines.size() < 7;) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view l = text.substr(pos, nl - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (pos < text.size()) lines.push_back(l);
    pos = nl + 1;
  }
  for (int i = 0; i < 2; ++i) {
    Antoine& a = i == 0 ? ohq : reakt;
    const size_t n = static_cast<size_t>(5 + i);
    if (lines.size() <= n) {
      err = "Zeile " + std::to_string(n + 1) + " fehlt";
      return false;
    }
    if (!ParseAntoineLine(lines[n], a)) {
      err = "Zeile " + std::to_string(n + 1) + ": A, B, C und Name erwartet: " + common::Cut(lines[n], kShownLineWidth);
      return false;
    }
  }
  return true;
}

std::string MixtureFromActuals(const Measured& m, const Antoine& ohq, const Antoine& reakt, const MixtureContext& c,
                               Mixture& out) {
  auto ist = [&m](Actual a) { return static_cast<double>(m.istwert[static_cast<size_t>(a)]); };
  common::DecayRecord& rec = c.rec;
  const double pSat = ist(Actual::pSat), pZ = ist(Actual::pZelle1000), tZ = ist(Actual::Tzelle);
  rec.pZelle = static_cast<float>(pZ);
  rec.TZelle = static_cast<float>(tZ);
  // One flash per sweep at most.
  const double sweep = static_cast<double>(c.rawChannels) * rec.dwellTime;
  // A sweep time of 0 sets no limit and is not divided by. 4096 channels of 1 ms take 4.096 s,
  // which caps the rate at 0.244 Hz.
  rec.blFrequ = sweep > 0 && c.soll.sollBlFrequ > 1.0 / sweep ? static_cast<float>(1.0 / sweep) : c.soll.sollBlFrequ;
  // Both vapour pressures are stored before the early returns below, since the target flows need
  // them even when no gas flows yet.
  out.pOHq = AntoinePressure(ohq, static_cast<float>(ist(Actual::TOHq)));
  out.pReakt = AntoinePressure(reakt, static_cast<float>(ist(Actual::TReakt)));

  std::string note;
  // A saturator at or above its boiling point gives no vapour fraction: its flow counts
  // without vapour and its concentration is 0.
  auto saturated = [&](double flow, double pv, const char* what, const char* pName) {
    // Without flow the saturator plays no part, so its pressure is not compared and no note is
    // written.
    if (flow == 0) return 0.0;
    if (pSat > pv) return flow * pSat / (pSat - pv);
    Join(note, std::string(what) + " nicht berechenbar: pSat<=" + pName);
    return flow;
  };
  const double f1 = ist(Actual::Flow1), f2 = ist(Actual::Flow2), f3 = ist(Actual::Flow3), f4 = ist(Actual::Flow4),
               f5 = ist(Actual::Flow5);
  const double sumflow = saturated(f2, out.pOHq, "cOHq", "pOHq") + f1 + saturated(f3, out.pReakt, "cReakt", "pReakt") +
                         f4 + f5;
  out.sumflow = static_cast<float>(sumflow);
  // Leaving here also avoids the division by sumflow below; pressure, temperature and flash rate
  // are already in the record.
  if (sumflow == 0) return note;  // the record keeps its concentrations

  // Written as !(x > 0) so that a NaN reading is caught together with zero and negative ones.
  if (!(pZ > 0) || !(tZ > 0)) {
    rec.cOHq = rec.cReakt = rec.cScav = rec.cReakt3 = rec.cInert = 0;
    rec.flowZelle = 0;
    return "Konzentrationen nicht berechenbar: " + std::string(!(pZ > 0) ? "pZelle" : "Tzelle") + "=" +
           Trim(common::FormatReal(!(pZ > 0) ? pZ : tZ, 0, 2));
  }
  // Molecules per cm^3 for each sccm of the total flow, by the ideal gas law. 100 mbar, 300 K and
  // 1010 sccm give about 2.39e15.
  const double t = pZ / kBoltzmann / tZ / sumflow;
  // The carrier flow f2 picks up f2·pv/(pSat − pv) of vapour: 90 sccm at 1000 mbar with pv = 100
  // take along 10 sccm.
  const double cOHq = f2 != 0 && pSat > out.pOHq ? t * f2 * out.pOHq / (pSat - out.pOHq) : 0.0;
  const double cReakt = f3 != 0 && pSat > out.pReakt ? t * f3 * out.pReakt / (pSat - out.pReakt) : 0.0;
  const double cScav = t * f4 * c.soll.xScav, cReakt3 = t * f5 * c.soll.xReakt3;
  rec.cOHq = static_cast<float>(cOHq);
  rec.cReakt = static_cast<float>(cReakt);
  rec.cScav = static_cast<float>(cScav);
  rec.cReakt3 = static_cast<float>(cReakt3);
  // The remainder, so it includes the carrier gas of both saturators and the diluent of the
  // premixes. For 1010 sccm with 10, 1 and 0.1 sccm of active gas it is 998.9 sccm times t.
  rec.cInert = static_cast<float>(t * sumflow - cOHq - cReakt - cScav - cReakt3);
  // Standard flow expanded to the cell pressure: 1010 sccm at 100 mbar become 1010·1013/100 =
  // 10231.3.
  rec.flowZelle = static_cast<float>(sumflow * kStandardPressure / pZ);
  return note;
}

Flows ComputeTargetFlows(float P, float p, float S, float tCell, const Mixture& mx, const Sollwerte& soll) {
  const double t = static_cast<double>(p) / kBoltzmann / tCell / S;
  // The inverse of the vapour term in MixtureFromActuals: c/t is the vapour flow needed, and (P −
  // pv)/pv the carrier for each sccm of it. 10 sccm of vapour at P = 1000 and pv = 100 need 90
  // sccm.
  auto throughSaturator = [&](double c, double pv) { return c == 0 ? 0.0 : c / t / pv * (P - pv); };
  // Without a mole fraction the wanted value divided by 1e12 is itself the flow, so 3e12 means 3
  // sccm.
  auto premix = [&](double c, double x) { return c == 0 ? 0.0 : x > 0 ? c / t / x : c / 1e12; };
  const double fOHq = throughSaturator(soll.sollcOHq, mx.pOHq), fReakt = throughSaturator(soll.sollcReakt, mx.pReakt);
  const double fScav = premix(soll.sollcScav, soll.xScav), fReakt3 = premix(soll.sollcReakt3, soll.xReakt3);
  // Inert gas fills the total up to S. It turns negative when the other flows exceed S, which
  // RefusedTargets then reports.
  const double fInert = S - (WithVapour(fOHq, P, mx.pOHq) + WithVapour(fReakt, P, mx.pReakt) + fScav + fReakt3);
  return {static_cast<float>(fInert), static_cast<float>(fOHq), static_cast<float>(fReakt), static_cast<float>(fScav),
          static_cast<float>(fReakt3)};
}

std::string CheckCondensation(float P, float p, float S, float tCell, const Mixture& mx, const Antoine& reakt,
                              const Sollwerte& soll, const std::string& nameReakt, Flows& f) {
  f = ComputeTargetFlows(P, p, S, tCell, mx, soll);
  const double pr = AntoinePressure(reakt, soll.sollTrohr);
  // Also keeps the denominator of fmax positive: mx.pReakt/pr is above 1 from here on.
  if (!(pr < mx.pReakt)) return {};  // the line is warm enough
  // The carrier flow at which the reactant, diluted by the inert flow f[0], has just the partial
  // pressure pr at total pressure P. With P = 1000, pReakt = 100, pr = 63.0957 and 10 sccm inert
  // this is 0.9·10/(100/63.0957 − 1) = 15.387 sccm.
  const double fmax = (1.0 - mx.pReakt / static_cast<double>(P)) * f[0] / (mx.pReakt / pr - 1.0);
  if (!(f[2] > fmax)) return {};
  // Scaled in proportion to the flow and shown in units of 1e12; the setting itself is not
  // changed.
  const double reduced = static_cast<double>(soll.sollcReakt) * fmax / f[2] / 1e12;
  f[2] = static_cast<float>(fmax);
  return common::Cut("Kondensation! [" + nameReakt + "] reduziert auf " + common::FormatReal(reduced, 6, 3), kMessageWidth);
}

std::string RefusedTargets(const Flows& f, float P, const Mixture& mx, const Sollwerte& soll,
                           const common::DecayRecord& names) {
  auto vapour = [&](float c, float pv, const std::string& name, const char* fallback) -> std::string {
    if (c == 0 || pv < P) return {};
    return common::Cut("Dampfdruck " + (name.empty() ? std::string(fallback) : name) + " " +
                           Trim(common::FormatReal(pv, 0, 1)) + " mbar >= pSat " + Trim(common::FormatReal(P, 0, 1)) +
                           " mbar",
                       kMessageWidth);
  };
  // The vapour pressures have to be tested before the flows: at pv equal to P the saturator flow
  // comes out as 0 and would pass the loop below.
  if (std::string m = vapour(soll.sollcOHq, mx.pOHq, names.nameOHq, "OH-Quelle"); !m.empty()) return m;
  if (std::string m = vapour(soll.sollcReakt, mx.pReakt, names.nameReakt, "Reaktand"); !m.empty()) return m;
  for (int k = 1; k <= 5; ++k) {
    const float x = f[static_cast<size_t>(k - 1)];
    if (std::isfinite(x) && x >= 0) continue;
    const std::string v = std::isfinite(x) ? Trim(common::FormatReal(x, 0, 1)) + " sccm" : std::string("unendlich");
    return std::string(FlowName(k)) + " = " + v + " nicht einstellbar";
  }
  return {};
}

// ---- on the hardware ------------------------------------------------------------------------

bool GasMixture::LoadAntoine(const std::string& path, std::string* why) {
  std::string err, text;
  const common::ReadStatus st = common::ReadRegularFile(path, text, &err);
  if (st == common::ReadStatus::missing) {
    err = path + " nicht gefunden";
  } else if (st != common::ReadStatus::ok) {
    err = path + (st == common::ReadStatus::notRegular ? ": " + err : " nicht lesbar");
  } else {
    // Parsed into locals, so a file with a bad line leaves the constants in use untouched.
    Antoine o, r;
    if (ParseAntoine(text, o, r, err)) setAntoine(o, r);
    else err = path + ": " + err;
  }
  if (why) *why = err;
  return err.empty();
}

std::string GasMixture::ComputeMixture(const MixtureContext& c) {
  hw_.ReadActuals();
  return MixtureFromActuals(hw_.measured(), ohq_, reakt_, c, mx_);
}

bool GasMixture::Pause(int64_t ms) {
  const int64_t t0 = clock_.nowMs();
  for (;;) {
    // The key is only looked at and stays in the buffer, so one key also ends the waits that
    // follow.
    if (keys_.keyPressed()) return false;
    const int64_t left = ms - (clock_.nowMs() - t0);
    if (left <= 0) return true;
    clock_.idleUntilUs((t0 + ms) * 1000, kRampStepMs);
  }
}

// target_ is overwritten even when the result is false, so a caller must not ramp after a refusal.
bool GasMixture::Targets(const MixtureContext& c, float P, float p, float S, std::string& msg, const char* refusal) {
  const float tCell = hw_.Ist(Actual::Tzelle);
  const std::string cond = CheckCondensation(P, p, S, tCell, mx_, reakt_, c.soll, c.rec.nameReakt, target_);
  // Tested before RefusedTargets because a zero here makes the density per sccm infinite; the
  // saturator flows then come out as 0 and would look drivable.
  std::string refused = !(S > 0)       ? std::string("Summenfluss 0")
                        : !(tCell > 0) ? std::string("Tzelle=0")
                                       : RefusedTargets(target_, P, mx_, c.soll, c.rec);
  if (!refused.empty()) {
    msg = common::Cut(refused + refusal, kMessageWidth);
    return false;
  }
  // Without condensation msg is left alone, so a text from the first pass survives the fine
  // correction.
  if (!cond.empty()) msg = cond;
  return true;
}

void GasMixture::RampFlows(const MixtureContext& c, float seconds) {
  Flows start{};
  for (int k = 1; k <= 5; ++k) {
    float& s = start[static_cast<size_t>(k - 1)];
    s = hw_.Ist(FlowActual(k));
    // A nearly closed flow that is to be closed starts from 0 rather than ramping down.
    if (k >= 3 && target_[static_cast<size_t>(k - 1)] == 0 && s < kNearlyClosedSccm) s = 0;
  }
  const float startP = c.rec.pZelle;
  const int64_t t0 = clock_.nowMs();
  const bool lowRange = hw_.calib()[Sig::pSetze10].io >= 0;
  for (;;) {
    double r = static_cast<double>(clock_.nowMs() - t0) / 1000.0 / seconds;
    // A key jumps straight to the end. With r at exactly 1 the start values drop out and the
    // targets themselves are set.
    if (r > 1 || keys_.keyPressed()) r = 1;
    const double q = 1 - r;
    const auto pset = static_cast<float>(r * c.soll.sollpZelle + q * startP);
    hw_.SetChannel(lowRange && pset < kLowRangeMaxMbar ? Sig::pSetze10 : Sig::pSetze1000, pset);
    for (int k : {1, 2, 4, 5, 3}) {
      const auto i = static_cast<size_t>(k - 1);
      hw_.SetChannel(FlowSig(k), static_cast<float>(r * target_[i] + q * start[i]));
    }
    // Tested after the outputs are set, so the final values are written even when a key is already
    // waiting.
    if (r >= 1) return;
    clock_.sleepMs(kRampStepMs);
  }
}

void GasMixture::WaitStable(Actual value, float seconds) {
  hw_.ReadActuals();
  double avg = hw_.Ist(value);
  bool up = false, down = false, same = false;
  for (;;) {
    const double prev = avg;
    double sum = 0;
    int n = 0;
    const int64_t t0 = clock_.nowMs();
    do {
      hw_.ReadActuals();
      sum += hw_.Ist(value);
      ++n;
      if (keys_.keyPressed()) return;
    } while (static_cast<double>(clock_.nowMs() - t0) < seconds * 1000.0);
    avg = sum / n;
    if (avg == prev && same) return;
    if (avg == prev) {
      same = true;
    } else {
      (avg > prev ? up : down) = true;
      same = false;
    }
    if (up && down) return;
  }
}

void GasMixture::WaitFlowsClosed(float volts) {
  auto someOpen = [&] {
    for (int k = 1; k <= 5; ++k) {
      const auto i = static_cast<size_t>(k - 1);
      // Channels with a negative io are left out, as are flows with a target other than 0.
      if (target_[i] == 0 && hw_.calib()[FlowSig(k)].io >= 0 &&
          hw_.Spannung(FlowActual(k)) > volts)
        return true;
    }
    return false;
  };
  hw_.ReadActuals();
  // Gives up after 120 rounds of 12 s, that is 24 minutes, without reporting it.
  for (int round = 0; round < kWaitFlowsRounds && !keys_.keyPressed() && someOpen(); ++round) {
    Pause(kWaitFlowsRoundMs);
    hw_.ReadActuals();
  }
}

std::string GasMixture::SetMixture(const MixtureContext& c, bool overflowOpen, bool calcIncrement) {
  std::string msg, note;
  // A key typed earlier would otherwise cut short the first ramp.
  keys_.flush();
  if (!calcIncrement) note = ComputeMixture(c);
  const Sollwerte& w = c.soll;
  const float pSat = hw_.Ist(Actual::pSat);
  // With the overflow closed the saturator pressure scales with the total flow; without a flow
  // yet (a cold start) it stays where it is.
  float P = pSat;
  // Proportional scaling: 500 mbar at 650 sccm become 1000 mbar for a wanted 1300 sccm.
  if (!overflowOpen && mx_.sumflow != 0) P = pSat * w.sollSumFlow / mx_.sumflow;
  float R = kRampSeconds;
  if (calcIncrement) {
    R = kIncrementRampSeconds;
  } else if (!(kSaturatorRise * pSat >= P)) {
    const double r = (P - pSat - 20.0) * 60.0 / kStandardPressure * 40.0 / (5.0 * hw_.calib()[Sig::Flow3].gain);
    // A gain of 0 makes r infinite or NaN, and the longest ramp is taken.
    R = std::isfinite(r) ? static_cast<float>(std::clamp<double>(r, kRampSeconds, kMaxRampSeconds)) : kMaxRampSeconds;
  }
  const double d = Deviation(c.rec.pZelle, P) + Deviation(c.rec.pZelle, w.sollpZelle) + Deviation(mx_.sumflow, w.sollSumFlow);
  constexpr const char* kNothing = ", nichts eingestellt";
  const bool ok = d > kFarFromTargets ? Targets(c, P, w.sollpZelle, w.sollSumFlow, msg, kNothing)
                          : Targets(c, pSat, c.rec.pZelle, mx_.sumflow, msg, kNothing);
  if (!ok) {  // nothing is driven
    // The refusal stands first, so the cut to one screen line falls on the note.
    Join(msg, note);
    return common::Cut(msg, kMessageWidth);
  }
  RampFlows(c, R);
  if (calcIncrement) return common::Cut(msg, kMessageWidth);

  Pause(kSettleWaitMs);
  WaitFlowsClosed(kClosedVolts);
  if (overflowOpen) WaitStable(Actual::pZelle1000, kStableCellSeconds);
  else WaitStable(Actual::pSat, kStableSaturatorSeconds);

  // The fine correction at the conditions reached.
  ComputeMixture(c);
  if (Targets(c, hw_.Ist(Actual::pSat), c.rec.pZelle, mx_.sumflow, msg, ", keine Feinkorrektur")) {
    RampFlows(c, kFineRampSeconds);
    WaitFlowsClosed(kFineClosedVolts);
  }
  note = ComputeMixture(c);
  Join(msg, note);
  // Has to come before the flush, which removes the key that tells of the interruption.
  if (keys_.keyPressed()) Join(msg, "Einstellen abgebrochen");
  keys_.flush();
  return common::Cut(msg, kMessageWidth);
}

bool GasMixture::StartN2Flush(const std::function<void(std::string_view)>& write) {
  if (n2Active_) return true;
  n2Active_ = true;
  hw_.SwitchLine(hw_.calib()[Sig::BlitzN2].io, true);
  if (write) write("30 s N2-Vorlauf (oder Taste)");
  keys_.flush();
  Pause(kN2PreFlushMs);
  // Discards the key that ended the wait so that it does not act on whatever reads the keyboard
  // next.
  keys_.flush();
  return false;
}

// Switches the line off without looking at n2Active_, so it may be called when no flush is
// running.
void GasMixture::StopN2Flush() {
  n2Active_ = false;
  hw_.SwitchLine(hw_.calib()[Sig::BlitzN2].io, false);
}

}  // namespace acquire
