/*
 * Checks the settings parser, the file loader, the speed factor and the fake clock's poll step.
 * The sinks gather messages in vectors, so the tests compare exact texts and their order. Some
 * tests create files in the current directory under relative names, so that directory must be
 * writable.
 */
#include "acquire/sim/labsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "acquire/sim/labrig.h"
#include "kit/keyboard.h"
#include "kit/session.h"
#include "testsupport/scopedenv.h"

namespace acquire::sim {
namespace {

struct Parsed {
  LabSettings s;
  std::vector<std::string> msgs;
};
// Runs the parser under a fixed file name and returns the settings with the messages. The sink
// refers to the local p, which works because Parse uses it only during the call.
Parsed Parse(const std::string& text) {
  Parsed p;
  p.s = LabSettings::Parse(text, "lab.ini", [&](std::string_view l) { p.msgs.emplace_back(l); });
  return p;
}

TEST(LabSettings, KeysCommentsAndMalformedLines) {
  // The comment line and the blank line count as 1 and 3, so the first malformed line is number 6.
  // The usable last line shows that parsing goes on after five refused ones.
  const Parsed p = Parse(
      "# lab for the tests\n"
      "room_K = 295.5   # warm day\n"
      "\n"
      "overflow_open=0\r\n"
      "seed = 42\n"
      "flow_tau_s 2\n"         // 6: no "="
      "flow_tau = 2\n"          // 7: unknown key
      "bath_tau_s = -5\n"       // 8: out of range
      "cell_gain = 1,2\n"       // 9: not a number
      "conversion_us = 2.5\n"   // 10: not whole
      "poll_step_us = 500\n");
  EXPECT_EQ(p.s.roomK, 295.5);
  EXPECT_FALSE(p.s.overflowOpen);
  EXPECT_EQ(p.s.seed, 42u);
  EXPECT_EQ(p.s.pollStepUs, 500);
  // Comparing with a default object instead of literals keeps the test valid when a default
  // changes.
  const LabSettings d;
  EXPECT_EQ(p.s.flowTauS, d.flowTauS);  // malformed lines leave the defaults
  EXPECT_EQ(p.s.bathTauS, d.bathTauS);
  EXPECT_EQ(p.s.cellGain, d.cellGain);
  EXPECT_EQ(p.s.conversionUs, d.conversionUs);
  EXPECT_EQ(p.msgs, (std::vector<std::string>{
                        "lab settings lab.ini, line 6: expected key = value",
                        "lab settings lab.ini, line 7: unknown key 'flow_tau'",
                        "lab settings lab.ini, line 8: bad value '-5' for bath_tau_s",
                        "lab settings lab.ini, line 9: bad value '1,2' for cell_gain",
                        "lab settings lab.ini, line 10: bad value '2.5' for conversion_us",
                    }));
}

TEST(LabSettings, ExampleFileHasNoComplaintsAndAFileThatIsNotThereIsRefused) {
  std::vector<std::string> msgs;
  const std::optional<LabSettings> s = LabSettings::Load(std::string(FPK_SOURCE_DIR) + "/examples/lab.ini",
                                                         [&](std::string_view l) { msgs.emplace_back(l); });
  // msgs.front() is evaluated only when the check fails, that is when msgs has an entry.
  EXPECT_TRUE(msgs.empty()) << msgs.front();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->roomK, 293.0);
  std::vector<std::string> refused;
  // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did not
  // check the file type first would hang here. mkfifo fails if the name already exists.
  ASSERT_EQ(::mkfifo("fifo.ini", 0600), 0);  // never waited on
  for (const char* path : {"none.ini", ".", "fifo.ini"})  // missing, a folder, a FIFO
    EXPECT_FALSE(LabSettings::Load(path, [&](std::string_view l) { refused.emplace_back(l); }).has_value()) << path;
  EXPECT_EQ(refused, (std::vector<std::string>{"lab settings none.ini not found (FPK_LAB), acquire not started",
                                               "lab settings .: not a regular file (FPK_LAB), acquire not started",
                                               "lab settings fifo.ini: not a regular file (FPK_LAB), acquire not started"}));
}

TEST(LabSettings, LabSpeedIsAPositiveFactor) {
  std::vector<std::string> msgs;
  const MessageSink sink = [&](std::string_view l) { msgs.emplace_back(l); };
  // Empty text stands for an unset variable and gives 1 without a message, which is why msgs ends
  // up with two entries for three results of 1.0 from the five calls.
  EXPECT_EQ(LabSpeed("", sink), 1.0);
  EXPECT_EQ(LabSpeed("10", sink), 10.0);
  EXPECT_EQ(LabSpeed("0.5", sink), 0.5);
  EXPECT_EQ(LabSpeed("0", sink), 1.0);
  EXPECT_EQ(LabSpeed("fast", sink), 1.0);
  EXPECT_EQ(msgs, (std::vector<std::string>{"FPK_LAB_SPEED '0' is not a positive number, 1 used",
                                            "FPK_LAB_SPEED 'fast' is not a positive number, 1 used"}));
}

TEST(LabRig, FakeSessionClockStepsAtEveryPoll) {
  {
    std::ofstream f("lab.ini");
    f << "poll_step_us = 2000\nroom_K = 280\n";
  }
  // Has to be set before rig is built, because the LabRig constructor reads the setting once.
  fpk::ScopedEnv lab("FPK_LAB", "lab.ini");
  kit::Session session;
  LabRig rig(session, {});
  // Equal addresses show that the rig passes on the session's own clock and has not put a scaled
  // one in front of it.
  EXPECT_EQ(&rig.clock(), &session.clock());
  EXPECT_EQ(rig.lab().settings().roomK, 280.0);
  const int64_t t0 = rig.clock().nowUs();
  session.keys().setScripted(false);
  for (int i = 0; i < 5; ++i) session.keys().keyPressed();
  // Five polls of 2000 us each move the clock by exactly 10000 us.
  EXPECT_EQ(rig.clock().nowUs() - t0, 5 * 2000);
}

}  // namespace
}  // namespace acquire::sim
