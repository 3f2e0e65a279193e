/*
 * Models an interface card and the plant wired to it without a background task: In and Out first
 * call Advance, which integrates the plant over the clock time gone by. Writes end up in latches
 * and output registers; SetPoint and LineActive read these through the calibration table, and Step
 * lets the plant relax towards the result. A conversion goes the other way, from Quantity through
 * InputVolts to Sample, and In hands out the counts once the conversion time is over. Before Wire
 * supplies the table the plant stands still and inputs carry 0 V.
 */
#include "acquire/sim/lab.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "acquire/hw/hardware.h"

namespace acquire::sim {

namespace {
constexpr int64_t kNoiseHoldUs = 100000;  // read-back noise changes every 100 ms
constexpr double kMaxStepS = 0.5;         // the plant is integrated in steps of at most this
constexpr int64_t kMinStepUs = 1000;

// First-order approach of x to target over dt with time constant tau.
void Relax(double& x, double target, double dt, double tau) { x += (target - x) * (1.0 - std::exp(-dt / tau)); }
}  // namespace

// scaler_ is built from the members clock_ and set_, so it must stay declared after them.
Lab::Lab(kit::Clock& clock, LabSettings settings)
    : clock_(clock), set_(settings), rng_(settings.seed), scaler_(clock_, set_) {
  // Settled at room temperature: the bath stands where the cell settles at room temperature.
  st_.tRoom = set_.roomK;
  // Solves the cell equation of the next line for tCell = roomK. A gain of 0 or less skips the
  // division; the cell then stands off the room by cellOffsetK.
  st_.tBath = set_.cellGain > 0 ? set_.roomK - set_.cellOffsetK / set_.cellGain : set_.roomK;
  st_.tCell = set_.roomK + set_.cellGain * (st_.tBath - set_.roomK) + set_.cellOffsetK;
  st_.tOhq = set_.roomK + set_.ohqOffsetK;
  st_.tReakt = set_.roomK + set_.reaktOffsetK;
  st_.pSat = set_.ambientMbar;
  second_.fill(128);  // about 0 V
  lastUs_ = clock_.nowUs();
}

void Lab::Wire(const CalibTable& t) {
  // Accounts for the time up to now under the old table; otherwise the next Advance would
  // integrate it with the new wiring.
  Advance();
  calib_ = t;
  wired_ = true;
  for (int k = 1; k <= 5; ++k) st_.flow[static_cast<std::size_t>(k - 1)] = Target(k);
  if (Drives(ActivePressureController())) st_.pCell = std::max(0.0, SetPoint(ActivePressureController()));
  double sum = 0;
  for (double f : st_.flow) sum += f;
  st_.pSat = set_.overflowOpen ? set_.ambientMbar : st_.pCell + set_.satMbarPerSccm * sum;
  st_.tCell = st_.tRoom + set_.cellGain * (st_.tBath - st_.tRoom) + set_.cellOffsetK;
}

// Box-Muller transform. The + 1 and the larger divisor keep u1 strictly between 0 and 1, so the
// logarithm stays finite. Each call takes two numbers from rng_, so an added or dropped call
// shifts the noise of everything after it.
double Lab::Gauss() {
  const double u1 = (static_cast<double>(rng_()) + 1.0) / 4294967297.0;
  const double u2 = static_cast<double>(rng_()) / 4294967296.0;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double Lab::OutputVolts(int kind) const {
  if (kind == 0 || kind == 1) return da8_[static_cast<std::size_t>(kind)] / 255.0 * 10.0;
  // The 12 bits sit in the upper part of the word: 0x8000 >> 4 is 2048, about 5.0 V.
  if (kind == 2 || kind == 3) return (da12_[static_cast<std::size_t>(kind - 2)] >> 4) / 4095.0 * 10.0;
  if (kind >= 4 && kind <= kDaLast) {
    const SecondCardChannel& c = kSecondCard[static_cast<std::size_t>(kind - 4)];
    return (second_[static_cast<std::size_t>(kind - 4)] - static_cast<double>(c.offset)) / c.gain;
  }
  return 0;
}

bool Lab::OutputDriven(int kind) const {
  return kind >= 0 && kind <= kDaLast && driven_[static_cast<std::size_t>(kind)];
}

bool Lab::Drives(Sig s) const { return OutputDriven(calib_[s].da); }

// Io 1003 means bit 3 of port A, active while the bit is 0. Negative or out-of-range lines count
// as inactive, even inverted ones.
bool Lab::LineActive(int16_t io) const {
  if (io < 0) return false;
  const bool inverted = io >= kIoInverted;
  const int bit = inverted ? io - kIoInverted : io;
  if (bit >= kIoBits) return false;
  const uint8_t latch = bit < 8 ? latchA_ : latchB_;
  const bool on = (latch >> (bit & 7)) & 1;
  return on != inverted;
}

double Lab::SetPoint(Sig s) const {
  const CalibEntry& e = calib_[s];
  if (e.da < 0) return 0;
  return PhysicalValue(e, static_cast<float>(OutputVolts(e.da)));
}

bool Lab::FlowValveOpen(int k) const {
  const CalibEntry& e = calib_[FlowSig(k)];
  return e.io < 0 || LineActive(e.io);
}

// The 1000 mbar controller wins when both lines are active, and also serves when neither is.
Sig Lab::ActivePressureController() const {
  if (LineActive(calib_[Sig::pSetze1000].io)) return Sig::pSetze1000;
  if (LineActive(calib_[Sig::pSetze10].io)) return Sig::pSetze10;
  return Sig::pSetze1000;
}

// An unwritten output or a closed valve gives 0, so such a flow decays, whereas Step leaves an
// undriven pressure or bath untouched.
double Lab::Target(int k) const {
  if (!Drives(FlowSig(k)) || !FlowValveOpen(k)) return 0;
  return std::max(0.0, SetPoint(FlowSig(k)));
}

// The order matters: pSat uses the flows and cell pressure just updated, tCell the new bath
// temperature.
void Lab::Step(double dt) {
  double sum = 0;
  for (int k = 1; k <= 5; ++k) {
    double& f = st_.flow[static_cast<std::size_t>(k - 1)];
    Relax(f, Target(k), dt, set_.flowTauS);
    sum += f;
  }
  const Sig pc = ActivePressureController();
  if (Drives(pc)) Relax(st_.pCell, std::max(0.0, SetPoint(pc)), dt, set_.pressureTauS);
  Relax(st_.pSat, set_.overflowOpen ? set_.ambientMbar : st_.pCell + set_.satMbarPerSccm * sum, dt,
        set_.satTauS);
  if (Drives(Sig::TbadSoll)) Relax(st_.tBath, SetPoint(Sig::TbadSoll), dt, set_.bathTauS);
  Relax(st_.tCell, st_.tRoom + set_.cellGain * (st_.tBath - st_.tRoom) + set_.cellOffsetK, dt, set_.cellTauS);
}

void Lab::Advance() {
  const int64_t now = clock_.nowUs();
  // Conversions come every few microseconds; the plant moves on once a millisecond has gathered.
  if (now - lastUs_ < kMinStepUs) return;
  double dt = static_cast<double>(now - lastUs_) / 1e6;
  // Moved on even while unwired, so time before the wiring is never integrated later.
  lastUs_ = now;
  if (!wired_) return;
  // Bounds the work after a long gap to about 20000 steps: 7200 s still runs in 0.5 s steps,
  // 100000 s in 5 s steps. Relax uses the exact exponential, so a longer step cannot overshoot.
  const double step = std::max(kMaxStepS, dt / 20000.0);
  while (dt > 0) {
    const double h = std::min(dt, step);
    Step(h);
    dt -= h;
  }
}

double Lab::Quantity(Sig s) {
  const int64_t now = clock_.nowUs();
  if (now >= noiseUntilUs_) {
    // Redraws the noise of all entries together, so the draws taken here do not depend on which
    // signal is asked for.
    for (double& n : heldNoise_) n = Gauss();
    noiseUntilUs_ = now + kNoiseHoldUs;
  }
  const double n = heldNoise_[static_cast<std::size_t>(Index(s))];
  switch (s) {
    case Sig::Traum: return st_.tRoom + n * set_.tempNoiseK;
    case Sig::TzellPt100: return st_.tCell + n * set_.tempNoiseK;
    case Sig::Tbad: return st_.tBath + n * set_.tempNoiseK;
    case Sig::TOHq: return st_.tOhq + n * set_.tempNoiseK;
    case Sig::TReakt: return st_.tReakt + n * set_.tempNoiseK;
    case Sig::pZelle1000:
    case Sig::pZelle10: return st_.pCell + n * set_.pressureNoiseMbar;
    case Sig::pSat: return st_.pSat + n * set_.pressureNoiseMbar;
    case Sig::Flow1:
    case Sig::Flow2:
    case Sig::Flow3:
    case Sig::Flow4:
    case Sig::Flow5:
      return st_.flow[static_cast<std::size_t>(Index(s) - Index(Sig::Flow1))] + n * set_.flowNoiseSccm;
    default: return 0;
  }
}

double Lab::InputVolts(int channel) {
  // While the multiplexer settles, channel 15 still carries the old address.
  const bool settling = clock_.nowUs() - muxChangedUs_ < int64_t{set_.muxSettleMs} * 1000;
  // Channel 15 with address 2 looks for ad 17; the other channels are their own ad.
  const int ad = channel < 15 ? channel : 15 + ((settling ? muxBefore_ : latchC_) & 0x0F);
  if (!wired_) return 0;
  for (int i = 0; i < kCalibEntries; ++i) {
    const auto s = static_cast<Sig>(i);
    const CalibEntry& e = calib_[s];
    // Only entries with an actual value count as inputs; if two share an ad, the first in table
    // order wins.
    if (e.ad != ad || ActualIndex(s) < 0) continue;
    const double v = OutputVoltage(e, static_cast<float>(Quantity(s)));
    // Sample rounds this to an integer, which is undefined for infinity or NaN.
    return std::isfinite(v) ? v : 0.0;
  }
  return 0;  // nothing connected
}

// Converter noise is drawn anew for each conversion, unlike the held noise in Quantity, so
// averaging reduces it. The clamp keeps the result within 12 bits.
uint16_t Lab::Sample(int channel) {
  const double counts = (InputVolts(channel) + kAdZeroVolts) / kAdVoltsPerCount + Gauss() * set_.adNoiseCounts;
  return static_cast<uint16_t>(std::clamp(std::lround(counts), 0L, 4095L));
}

uint8_t Lab::In(uint16_t p) {
  Advance();
  switch (p) {
    case port::kAdLow:
    case port::kAdHigh:
      // The new result appears only at a read after conversionUs; earlier reads still give the
      // previous one. Wait before the first byte, or low and high byte may belong to different
      // conversions.
      if (adBusy_ && clock_.nowUs() - adStartUs_ >= set_.conversionUs) {
        adResult_ = adPending_;
        adBusy_ = false;
      }
      return p == port::kAdLow ? static_cast<uint8_t>(adResult_ & 0xFF) : static_cast<uint8_t>(adResult_ >> 8);
    case port::kAdControl: return adControl_;
    case port::kPpiA: return latchA_;
    case port::kPpiB: return latchB_;
    case port::kPpiC: return static_cast<uint8_t>(latchC_ & 0x0F);  // upper half: inputs, none wired
    case port::kScalerControl: return scaler_.Status();
    default: return 0xFF;                 // nothing answers
  }
}

bool Lab::TriggerActive() const { return wired_ && LineActive(calib_[Sig::Bltrigger].io); }

void Lab::Out(uint16_t p, uint8_t v) {
  Advance();
  // The control port belongs here because a mode set clears ports A and B, which can turn an
  // inverted trigger line active.
  if (p == port::kPpiA || p == port::kPpiB || p == port::kPpiControl) {
    // The flash fires when the trigger line goes active.
    const bool before = TriggerActive();
    OutInterfaceCard(p, v);
    if (!before && TriggerActive()) scaler_.Flash();
    return;
  }
  if (p >= port::kScalerReset && p <= port::kScalerDwell) {
    scaler_.Out(p, v);
    return;
  }
  OutInterfaceCard(p, v);
}

void Lab::OutInterfaceCard(uint16_t p, uint8_t v) {
  switch (p) {
    case port::kCardControl: cardControl_ = v; return;
    case port::kAdControl:
      adControl_ = v;
      // With v = 0x73, bit 0 starts a conversion on channel 7. The input is sampled now, so later
      // plant changes do not affect it; a start before the last result was fetched replaces that
      // result.
      if (v & 1) {  // start of a conversion
        adChannel_ = v >> 4;
        adPending_ = Sample(adChannel_);
        adStartUs_ = clock_.nowUs();
        adBusy_ = true;
        ++conversions_;
      }
      return;
    case port::kPpiA: latchA_ = v; return;
    case port::kPpiB: latchB_ = v; return;
    case port::kPpiC:
      // Writing the same address again does not restart the settling time.
      if ((v & 0x0F) != (latchC_ & 0x0F)) {
        muxBefore_ = latchC_ & 0x0F;
        muxChangedUs_ = clock_.nowUs();
      }
      latchC_ = v;
      return;
    case port::kPpiControl:
      if (v & 0x80) {  // mode set: every output goes to 0
        ppiMode_ = v;
        latchA_ = latchB_ = latchC_ = 0;
      } else {  // single bit of port C
        // For example v = 0x05 selects bit 2 and sets it to 1; 0x04 clears it.
        const int bit = (v >> 1) & 7;
        latchC_ = static_cast<uint8_t>((v & 1) ? latchC_ | (1u << bit) : latchC_ & ~(1u << bit));
      }
      return;
    case port::kDa0: da8_[0] = v; driven_[0] = true; return;
    case port::kDa1: da8_[1] = v; driven_[1] = true; return;
    // The high byte is only parked; the output changes, and counts as driven, when the low byte
    // arrives. Write high first, or the low byte is joined to the previous high byte.
    case port::kDa2High: da12High_[0] = v; return;
    case port::kDa2Low: da12_[0] = static_cast<uint16_t>(da12High_[0] << 8 | v); driven_[2] = true; return;
    case port::kDa3High: da12High_[1] = v; return;
    case port::kDa3Low: da12_[1] = static_cast<uint16_t>(da12High_[1] << 8 | v); driven_[3] = true; return;
    default: break;
  }
  if (p >= port::kSecondCardBase && p < port::kSecondCardBase + 0x20) {
    for (std::size_t c = 0; c < kSecondCard.size(); ++c)
      if (port::kSecondCardBase + kSecondCard[c].port == p) {
        second_[c] = v;
        // Channel index c is output kind c + 4, the shift OutputVolts takes off again.
        driven_[c + 4] = true;
      }
  }
}

// Memory accesses go straight to the scaler and do not advance the plant.
uint8_t Lab::ReadMem(uint16_t offset) { return scaler_.ReadMem(offset); }
void Lab::WriteMem(uint16_t offset, uint8_t value) { scaler_.WriteMem(offset, value); }

}  // namespace acquire::sim
