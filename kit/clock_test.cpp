#include "kit/clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/keyboard.h"
#include "kit/keyscript.h"

namespace kit {
namespace {

TEST(Clock, FakeClockMovesByWaitsSpinsAndPollSteps) {
  FakeClock clock;
  Keyboard kb(clock);
  kb.keyPressed();
  EXPECT_EQ(clock.nowUs(), 0);  // no poll step by default
  clock.setPollStepUs(1000);
  for (int i = 0; i < 30; ++i) kb.keyPressed();
  clock.spinUs(250);
  clock.sleepMs(5);
  EXPECT_EQ(clock.nowUs(), 30 * 1000 + 250 + 5000);
  EXPECT_EQ(clock.nowMs(), 35);
}

TEST(Clock, AWaitForAnEventJumpsUnlessAKeyIsDueAtAPoll) {
  FakeClock clock;
  ScriptSource script(parseScript(": <Poll 3> x\n"));
  Keyboard kb(clock);
  kb.addSource(&script);
  clock.holdJumpsWhile([&kb] { return kb.keyDueAtPoll(); });
  // The key is due at the third poll: the wait keeps its pace of 100 ms until then.
  int passes = 0;
  while (!kb.keyPressed()) {
    clock.idleUntilUs(3600000000, 100);
    ++passes;
  }
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(clock.nowMs(), 200);
  kb.readKey();
  clock.idleUntilUs(3600000000, 100);  // then an hour at once
  EXPECT_EQ(clock.nowUs(), 3600000000);
  clock.idleUntilUs(3600000000, 100);  // an event past: one step
  EXPECT_EQ(clock.nowUs(), 3600100000);
  // A clock that really waits sleeps no longer than a step, nor past the event.
  ScaledClock fast(clock, 1000.0);
  const int64_t t0 = fast.nowUs();
  fast.idleUntilUs(t0 + 20000000, 50);
  EXPECT_EQ(fast.nowUs() - t0, 50000);
  fast.idleUntilUs(t0 + 50000 + 3000, 50);
  EXPECT_EQ(fast.nowUs() - t0, 53000);
}

TEST(Clock, ScaledClockRunsFasterThanItsBase) {
  FakeClock base;
  base.advance(1000);  // the scaled clock counts from here
  ScaledClock lab(base, 10.0);
  const int64_t t0 = lab.nowMs();
  base.advance(100);
  EXPECT_EQ(lab.nowMs() - t0, 1000);
  lab.sleepMs(96);  // 9.6 ms of the base
  EXPECT_EQ(base.nowUs(), 1100 * 1000 + 9600);
  lab.spinUs(250);
  EXPECT_EQ(base.nowUs(), 1100 * 1000 + 9625);
  base.setPollStepUs(100);
  lab.onPoll();
  EXPECT_EQ(lab.nowUs() - t0 * 1000, 1000000 + 96000 + 250 + 1000);
  EXPECT_EQ(ScaledClock(base, 0.0).factor(), 1.0);  // not a usable factor: real time
}

// The simulated instruments check their delays on the scaled clock (a conversion that is read
// before its 20 us gives the previous result): a delay lasts at least its length there, however
// short it is on the base, and at most one tick of the base longer. The fake base stands for a
// computer infinitely fast: only the delays move it.
TEST(Clock, ScaledClockDelaysLastAtLeastTheirLengthAtAnyFactor) {
  for (const double factor : {0.5, 1.0, 3.0, 20.0, 200.0, 1000.0, 1e6}) {
    SCOPED_TRACE(factor);
    FakeClock base;
    ScaledClock lab(base, factor);
    for (const int64_t us : {1, 25, 999, 99000, 2500000}) {
      SCOPED_TRACE(us);
      const int64_t t0 = lab.nowUs();
      if (us % 1000 == 0) lab.sleepMs(us / 1000);
      else lab.spinUs(us);
      EXPECT_GE(lab.nowUs() - t0, us);
      EXPECT_LE(lab.nowUs() - t0, us + static_cast<int64_t>(std::ceil(factor)));
    }
  }
}

}  // namespace
}  // namespace kit
