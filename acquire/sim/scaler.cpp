/*
 * Imitates the card's registers and memory without any background activity. Port and memory
 * accesses and Flash first call Advance, which fills the channels that have passed since the last
 * call. Out sets the counters and arms the card, Flash starts a sweep, and AddCounts draws the
 * counts into memory. Count and dwell do not advance, so they show the state as of the last
 * access.
 */
#include "acquire/sim/scaler.h"

#include <algorithm>
#include <cmath>

#include "acquire/hw/ports.h"

namespace acquire::sim {

namespace {
constexpr double kClockHz = 2000000.0;  // the card's time base
constexpr uint8_t kEnable = 0x80, kArm = 0x03, kSum = 0x08;

int CounterOfPort(uint16_t p) {
  switch (p) {
    case port::kScalerPrescale: return 0;
    case port::kScalerDwell: return 1;
    case port::kScalerLength: return 2;
    default: return -1;
  }
}
}  // namespace

// settings is kept by reference and must outlive the scaler. The multiplication wraps at 32 bits;
// as the factor is odd, different seeds stay different. The 0x10000 bytes hold 0x4000 channels of
// 4 bytes.
Scaler::Scaler(kit::Clock& clock, const LabSettings& settings)
    : clock_(clock), set_(settings), rng_(settings.seed * 2654435761u + 17u), mem_(0x10000, 0) {}

// Prescaler 10 and divider 100 give 1000 / 2000000 = 0.0005 s.
double Scaler::dwell() const { return static_cast<double>(counter_[0]) * counter_[1] / kClockHz; }

uint8_t Scaler::Status() {
  Advance();
  return static_cast<uint8_t>((running_ ? 0x01 : 0) | (waiting_ ? 0x02 : 0) | (ended_ ? 0x04 : 0));
}

void Scaler::Out(uint16_t p, uint8_t v) {
  // Runs before the write is decoded, so channels already over are counted under the old summing
  // flag, and a reset keeps them.
  Advance();
  if (p == port::kScalerReset) {  // stops the card; the memory stays
    running_ = waiting_ = ended_ = false;
    control_ = 0;
    return;
  }
  if (p == port::kScalerTimerControl) {
    const int c = v >> 6;
    if (c < 3) highByte_[c] = false;  // a control word starts the counter's byte pair anew
    return;
  }
  if (p == port::kScalerControl) {
    control_ = v;
    const bool armed = (v & kEnable) && (v & kArm) == kArm;
    if (armed && !running_) {
      waiting_ = true;
      ended_ = false;
    } else if (!armed) {
      waiting_ = false;
    }
    summing_ = (v & kSum) != 0;
    return;
  }
  // The first byte replaces the whole counter, the second fills in the upper half: 4096 is written
  // as 00h, then 10h.
  const int c = CounterOfPort(p);
  if (c < 0) return;
  // Low byte first, then the high byte.
  counter_[c] = highByte_[c] ? static_cast<uint16_t>((counter_[c] & 0x00FF) | v << 8) : v;
  highByte_[c] = !highByte_[c];
}

uint8_t Scaler::ReadMem(uint16_t offset) {
  Advance();
  return mem_[offset];
}

void Scaler::WriteMem(uint16_t offset, uint8_t v) {
  Advance();
  mem_[offset] = v;
}

uint32_t Scaler::Count(int k) const {
  if (k < 1 || k > 0x4000) return 0;
  const std::size_t a = 4 * static_cast<std::size_t>(k - 1);
  return static_cast<uint32_t>(mem_[a]) | static_cast<uint32_t>(mem_[a + 1]) << 8 |
         static_cast<uint32_t>(mem_[a + 2]) << 16 | static_cast<uint32_t>(mem_[a + 3]) << 24;
}

kinetics::Exponentials Scaler::Signal() const {
  const long double p[kinetics::kRates + 1] = {0, set_.a0, set_.k1, set_.aS, set_.K23, set_.k3, set_.dS, set_.dR};
  const long double x = set_.signalScale * cell_.flashEnergyJ * cell_.cOHq;
  return kinetics::CurveExponentials(p, x, cell_.cReakt, cell_.cScav);
}

double ChannelMean(const kinetics::Exponentials& e, double background, int k, double dwell) {
  const long double t0 = static_cast<long double>(k - 1) * dwell;
  return background * dwell + static_cast<double>(kinetics::SignalIntegral(e, t0, t0 + dwell));
}

void Scaler::Flash() {
  Advance();
  ++flashes_;
  if (!waiting_ || running_) return;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // With probability 0 no random number is drawn, so the count sequence is not shifted.
  if (set_.falseTriggerProb > 0 && u(rng_) < set_.falseTriggerProb) return;  // status stays 02h
  waiting_ = false;
  running_ = true;
  startUs_ = clock_.nowUs();
  // Dwell, length and signal are fixed for the sweep; later counter writes or SetCell calls affect
  // the next one.
  sweepDwell_ = dwell();
  sweepLength_ = std::min<int>(counter_[2], 0x4000);
  nextChannel_ = 1;
  sweepSignal_ = Signal();
  ++sweeps_;
  // A dwell of 0 would be a division by zero in Advance, so such a sweep ends at once.
  if (sweepDwell_ <= 0 || sweepLength_ <= 0) {
    running_ = false;
    ended_ = true;
  }
}

void Scaler::AddCounts(int k) {
  const double mean = ChannelMean(sweepSignal_, set_.backgroundPerS, k, sweepDwell_);
  uint32_t n = 0;
  if (mean > 0 && std::isfinite(mean)) {
    std::poisson_distribution<uint32_t> poisson(mean);
    n = poisson(rng_);
  }
  const std::size_t a = 4 * static_cast<std::size_t>(k - 1);
  if (a + 3 >= mem_.size()) return;
  uint32_t v = summing_ ? Count(k) + n : n;  // 32-bit memory: wraps as the card's does
  for (int b = 0; b < 4; ++b, v >>= 8) mem_[a + static_cast<std::size_t>(b)] = static_cast<uint8_t>(v & 0xFF);
}

void Scaler::Advance() {
  if (!running_) return;
  const double elapsed = static_cast<double>(clock_.nowUs() - startUs_) / 1e6;
  // A channel is filled only when its whole dwell is over: 1.2 ms at 0.5 ms per channel gives 2.
  // nextChannel_ keeps a channel from being filled twice.
  const int done = std::min<int>(sweepLength_, static_cast<int>(std::floor(elapsed / sweepDwell_)));
  for (; nextChannel_ <= done; ++nextChannel_) AddCounts(nextChannel_);
  if (nextChannel_ > sweepLength_) {
    running_ = false;
    ended_ = true;
  }
}

}  // namespace acquire::sim
