/*
 * Supplies time and delays from a real, a fake or a scaled clock. Clock's own waits rest on the
 * virtual nowUs() and sleepMs(), so a subclass that supplies those two gets a busy wait and an
 * idle step from them. The fake clock derives the date from its start and its own counter; the
 * scaled clock keeps only an origin and works out its time from the base at each call.
 */
#include "kit/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace kit {

void Clock::spinUs(int64_t us) {
  if (us <= 0) return;
  const int64_t end = nowUs() + us;
  while (nowUs() < end) {
  }
}

void Clock::idleUntilUs(int64_t eventUs, int64_t stepMs) {
  const int64_t left = eventUs - nowUs();
  // Rounds up to whole milliseconds: 3000 us left sleeps 3 ms, and 1 us left sleeps 1 ms. Rounding
  // down would give 0 there, and the caller's loop would spin without sleeping.
  sleepMs(left <= 0 ? stepMs : std::min(stepMs, (left + 999) / 1000));
}

void FakeClock::idleUntilUs(int64_t eventUs, int64_t stepMs) {
  // With no holdJumps_ set, a future event is always jumped to. A past event must not set nowUs_,
  // or time would run backwards.
  if (eventUs > nowUs_ && !(holdJumps_ && holdJumps_())) nowUs_ = eventUs;
  else Clock::idleUntilUs(eventUs, stepMs);
}

int64_t RealClock::nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t RealClock::nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DateTime RealClock::localTime() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto cs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return DateTime{static_cast<int16_t>(tm.tm_year + 1900), static_cast<int16_t>(tm.tm_mon + 1),
                  static_cast<int16_t>(tm.tm_mday),        static_cast<int16_t>(tm.tm_hour),
                  static_cast<int16_t>(tm.tm_min),         static_cast<int16_t>(tm.tm_sec),
                  static_cast<int16_t>(cs)};
}

DateTime FakeClock::localTime() {
  std::tm tm{};
  tm.tm_year = start_.year - 1900;
  tm.tm_mon = start_.month - 1;
  tm.tm_mday = start_.day;
  tm.tm_hour = start_.hour;
  tm.tm_min = start_.minute;
  const int64_t now = nowMs();
  // The whole elapsed time goes into the seconds and timegm() carries it on: 4000 s after 9:07:00
  // gives 10:13:40. It works in UTC, so the host's time zone has no effect.
  tm.tm_sec = start_.second + static_cast<int>(now / 1000);
  tm.tm_isdst = -1;
  timegm(&tm);  // normalises the fields
  int cs = start_.hundredths + static_cast<int>(now % 1000 / 10);
  return DateTime{static_cast<int16_t>(tm.tm_year + 1900), static_cast<int16_t>(tm.tm_mon + 1),
                  static_cast<int16_t>(tm.tm_mday),        static_cast<int16_t>(tm.tm_hour),
                  static_cast<int16_t>(tm.tm_min),         static_cast<int16_t>(tm.tm_sec),
                  static_cast<int16_t>(cs % 100)};
}

ScaledClock::ScaledClock(Clock& base, double factor)
    : base_(base), factor_(std::isfinite(factor) && factor > 0 ? factor : 1.0), originUs_(base.nowUs()) {}

int64_t ScaledClock::nowUs() {
  // Only the time since originUs_ is scaled, so both clocks agree at construction.
  return originUs_ + static_cast<int64_t>(std::llround(static_cast<double>(base_.nowUs() - originUs_) * factor_));
}

// A delay lasts at least its length on this clock, which the simulated instruments read: the
// base waits the length divided by the factor, rounded up, and then as long as the rounding of
// nowUs() still leaves short (a 25 us conversion wait at factor 200 is 0.125 us of the base).
void ScaledClock::sleepMs(int64_t ms) {
  if (ms <= 0) return;
  const int64_t end = nowUs() + ms * 1000;
  // At factor 10, 96 ms becomes 9600 us: 9 ms slept, 600 us spun.
  const auto us = static_cast<int64_t>(std::ceil(static_cast<double>(ms) * 1000.0 / factor_));
  if (us >= 1000) base_.sleepMs(us / 1000);
  base_.spinUs(us % 1000);
  while (nowUs() < end) base_.spinUs(1);
}

void ScaledClock::spinUs(int64_t us) {
  if (us <= 0) return;
  const int64_t end = nowUs() + us;
  base_.spinUs(static_cast<int64_t>(std::ceil(static_cast<double>(us) / factor_)));
  while (nowUs() < end) base_.spinUs(1);
}

}  // namespace kit
