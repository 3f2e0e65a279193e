// Milliseconds, delays and the date and time of day, behind one interface so tests can use a
// fake clock that advances only when told (a 30 s wait takes no wall time).
#pragma once
#include <cstdint>

namespace kit {

struct DateTime {
  int16_t year = 2000, month = 1, day = 1;
  int16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMs() = 0;         // monotonic milliseconds
  virtual void sleepMs(int64_t ms) = 0;
  virtual DateTime localTime() = 0;    // date and time of day
};

class RealClock : public Clock {
 public:
  int64_t nowMs() override;
  void sleepMs(int64_t ms) override;
  DateTime localTime() override;
};

// Time moves only through sleepMs() and advance(); the date and time of day follow it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime start = DateTime{2026, 1, 2, 9, 7, 0, 0}) : start_(start) {}
  int64_t nowMs() override { return now_; }
  void sleepMs(int64_t ms) override { if (ms > 0) now_ += ms; }
  void advance(int64_t ms) { sleepMs(ms); }
  DateTime localTime() override;
 private:
  DateTime start_;
  int64_t now_ = 0;
};

}  // namespace kit
