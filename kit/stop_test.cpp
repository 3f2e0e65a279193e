// Requests to stop: signals and Ctrl+C reach the program through the keyboard it reads.
#include "kit/stop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "kit/keyboard.h"
#include "kit/picklist.h"
#include "kit/prompts.h"
#include "kit/session.h"
#include "testsupport/test_keys.h"

namespace kit {
namespace {

class Stop : public ::testing::Test {
 protected:
  void SetUp() override { clearStop(); }
  void TearDown() override { clearStop(); }
};

// The signal the keyboard call threw, 0 when it returned.
template <class F>
int thrown(F f) {
  try {
    f();
  } catch (const StopRequested& e) {
    return e.signal;
  }
  return 0;
}

TEST_F(Stop, ASignalEndsTheNextReadWaitOrPollAndLaterReadsGetEsc) {
  catchStopSignals();
  FakeClock clock;
  struct Case {
    const char* what;
    std::function<void(Keyboard&)> call;
  };
  const Case cases[] = {
      {"readKey", [](Keyboard& kb) { kb.readKey(); }},
      {"waitKey", [](Keyboard& kb) { kb.waitKey(1000); }},
      {"keyPressed", [](Keyboard& kb) { kb.keyPressed(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearStop();
    Keyboard kb(clock);
    LiveSource term;
    kb.addSource(&term);
    term.typed = {charKey('a')};
    ASSERT_EQ(kb.readKey(), charKey('a'));
    raise(SIGTERM);  // the handler only notes it
    EXPECT_EQ(stopSignal(), SIGTERM);
    EXPECT_EQ(thrown([&] { c.call(kb); }), SIGTERM) << c.what;
    // An exit path that still asks is answered with Esc, without waiting.
    term.typed = {charKey('b')};
    EXPECT_EQ(kb.readKey(), kEsc) << c.what;
    EXPECT_TRUE(kb.waitKey(100000)) << c.what;
    EXPECT_TRUE(kb.keyPressed()) << c.what;
    EXPECT_EQ(clock.nowMs(), 0) << c.what;
    // A loop that ignores Esc is not left spinning.
    EXPECT_EQ(thrown([&] { for (int i = 0; i < 100; ++i) kb.readKey(); }), SIGTERM) << c.what;
  }
  EXPECT_EQ(stopExitCode(), 128 + SIGTERM);
}

TEST_F(Stop, CtrlCIsARequestToStopExceptInAPickListThatUsesIt) {
  {
    Session s(": a <C-c> b");
    EXPECT_EQ(s.keys().readKey(), charKey('a'));
    EXPECT_EQ(thrown([&] { s.keys().readKey(); }), SIGINT);
    EXPECT_EQ(stopExitCode(), 130);
  }
  clearStop();
  {
    // The line editor and the other dialogues take it as the request.
    Session s("ab<C-c>\n");
    LineEdit e;
    EXPECT_EQ(thrown([&] { editLine(s.screen, s.keys(), e, "x"); }), SIGINT);
  }
  clearStop();
  {
    // A long operation that polls sees Ctrl+C typed during it.
    FakeClock clock;
    Keyboard kb(clock);
    LiveSource term;
    kb.addSource(&term);
    EXPECT_FALSE(kb.keyPressed());
    term.typed = {charKey(3)};
    EXPECT_EQ(thrown([&] { kb.keyPressed(); }), SIGINT);
  }
  clearStop();
  {
    // The default key table has no ^C: a list takes it as the request (PgDn pages down).
    Session s(": <PgDn> <C-c>");
    PickList p(s.screen, s.keys(), {1, 1, 20, 6}, {});
    p.itemCount = 30;
    p.text = [](int16_t i) { return std::to_string(i); };
    EXPECT_EQ(p.keys.command(charKey(3)), pick::None);
    EXPECT_EQ(thrown([&] { p.run(1); }), SIGINT);
  }
  clearStop();
  {
    // A list that gives ^C a command of its own takes it as that key; after the list it stops again.
    Session s(": <C-c> <Enter> <C-c>");
    PickList p(s.screen, s.keys(), {1, 1, 20, 6}, {});
    p.itemCount = 30;
    p.text = [](int16_t i) { return std::to_string(i); };
    p.keys.set(charKey(3), pick::PgDn);
    PickResult r = p.run(1);
    EXPECT_EQ(r.command, pick::Select);
    EXPECT_GT(r.choice, 1);
    EXPECT_EQ(stopSignal(), 0);
    EXPECT_EQ(thrown([&] { s.keys().readKey(); }), SIGINT);
  }
}

}  // namespace
}  // namespace kit
