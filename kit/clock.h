// Milliseconds, delays and the date and time of day, behind one interface so tests can use a
// fake clock that advances only when told (a 30 s wait takes no wall time).
//
// Simulated instruments run on the same clock: a fake clock can also move on by a small step at
// every keyboard poll (setPollStepUs), so a loop that only polls still sees time pass, and a
// ScaledClock runs a real clock faster for watching a simulation.
//
// A wait for something only time brings (the end of a sweep, of a flash period, of a pause)
// calls idleUntilUs(event, step) in its loop: a real clock sleeps at most step milliseconds, so
// the loop looks at the keyboard that often; a fake clock jumps to the event at once.
#pragma once
#include <cstdint>
#include <functional>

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
  // Monotonic microseconds; by default the milliseconds scaled up.
  virtual int64_t nowUs() { return nowMs() * 1000; }
  // A short busy wait (a conversion, a settling delay): spins on nowUs().
  virtual void spinUs(int64_t us);
  // Called by the keyboard at each poll of a busy program (Keyboard::keyPressed).
  virtual void onPoll() {}
  // One pass of a wait for eventUs (on nowUs()): sleeps until then, but at most stepMs; once the
  // event is past (the caller still waits for what it brings), stepMs.
  virtual void idleUntilUs(int64_t eventUs, int64_t stepMs);
};

class RealClock : public Clock {
 public:
  int64_t nowMs() override;
  int64_t nowUs() override;
  void sleepMs(int64_t ms) override;
  DateTime localTime() override;
};

// Time moves only through sleepMs(), spinUs(), advance() and, when a poll step is set, each
// keyboard poll; the date and time of day follow it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime start = DateTime{2026, 1, 2, 9, 7, 0, 0}) : start_(start) {}
  int64_t nowMs() override { return nowUs_ / 1000; }
  int64_t nowUs() override { return nowUs_; }
  void sleepMs(int64_t ms) override { if (ms > 0) nowUs_ += ms * 1000; }
  void spinUs(int64_t us) override { if (us > 0) nowUs_ += us; }
  void onPoll() override {
    nowUs_ += pollStepUs_;
    ++polls_;
  }
  // Jumps to the event, unless holdJumps says a key is due at a coming poll: then the wait keeps
  // its pace (its polls, step by step), so that the key comes when the script means it to.
  void idleUntilUs(int64_t eventUs, int64_t stepMs) override;
  void holdJumpsWhile(std::function<bool()> holdJumps) { holdJumps_ = std::move(holdJumps); }
  void advance(int64_t ms) { sleepMs(ms); }
  void setPollStepUs(int64_t us) { pollStepUs_ = us > 0 ? us : 0; }
  int64_t pollStepUs() const { return pollStepUs_; }
  int64_t polls() const { return polls_; }  // keyboard polls so far
  DateTime localTime() override;
 private:
  DateTime start_;
  int64_t nowUs_ = 0;
  int64_t pollStepUs_ = 0;  // none by default: polls take no time
  int64_t polls_ = 0;
  std::function<bool()> holdJumps_;
};

// Another clock run faster (factor > 1) or slower: its time since construction times factor;
// delays take 1/factor of their length on the base clock, but never less than their length on
// this one (at a high factor a microsecond wait is a tick of the base). Date and time of day
// are the base's.
class ScaledClock : public Clock {
 public:
  ScaledClock(Clock& base, double factor);
  int64_t nowMs() override { return nowUs() / 1000; }
  int64_t nowUs() override;
  void sleepMs(int64_t ms) override;
  void spinUs(int64_t us) override;
  void onPoll() override { base_.onPoll(); }
  DateTime localTime() override { return base_.localTime(); }
  double factor() const { return factor_; }
 private:
  Clock& base_;
  double factor_;
  int64_t originUs_;
};

}  // namespace kit
