#include "acquire/hw/timer.h"

namespace acquire {

float ElapsedMs(uint32_t start, uint32_t now) {
  const long double s = static_cast<int32_t>(start), n = static_cast<int32_t>(now);
  long double d = n * static_cast<long double>(kStampUnitMs) - s * static_cast<long double>(kStampUnitMs);
  if (d < 0) d += static_cast<long double>(kStampPeriodMs);
  return static_cast<float>(d);
}

void Timer::Program(uint8_t mode) {
  if (ports_ == nullptr) return;
  ports_->Out(port::kPitControl, mode);
  ports_->Out(port::kPitCounter0, 0x00);  // divisor 65536: the tick rate stays
  ports_->Out(port::kPitCounter0, 0x00);
}

void Timer::Start() { Program(0x34); }
void Timer::Restore() { Program(0x36); }

uint32_t Timer::TimerStamp() {
  // Units since the clock's origin, at the rate ElapsedMs converts with; the stamp keeps the
  // low 32 bits.
  const long double units = static_cast<long double>(clock_.nowUs()) / (1000.0L * kStampUnitMs);
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(units)));
}

}  // namespace acquire
