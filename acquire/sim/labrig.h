// The simulated lab of a program run, wired from the environment:
//   FPK_LAB        settings file of the lab (unset: built-in values; missing or unreadable: !ok())
//   FPK_LAB_SPEED  with the real clock, the lab runs this many times faster (default 1)
// With a fake session clock (FPK_CLOCK=fake, tests) time moves only through the program's
// waits and a small step at every keyboard poll (poll_step_us of the settings).
//
//   acquire::sim::LabRig rig(session, sink);
//   acquire::CardHardware hw(rig.lab(), rig.clock(), sink);
//   acquire::Timer timer(rig.clock(), &rig.lab());
//   ...  if (hw.LoadCalibration()) rig.lab().Wire(hw.calib());
#pragma once
#include <memory>
#include <string>

#include "acquire/hw/calib.h"
#include "acquire/sim/lab.h"
#include "kit/clock.h"

namespace kit {
class Session;
}

namespace acquire::sim {

class LabRig {
 public:
  LabRig(kit::Session& session, const MessageSink& sink);
  kit::Clock& clock() { return *clock_; }
  Lab& lab() { return *lab_; }
  // False when the settings file named by FPK_LAB could not be read (the sink has the reason);
  // the lab then has the built-in values and the program must not start.
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<kit::ScaledClock> scaled_;
  kit::Clock* clock_ = nullptr;
  std::unique_ptr<Lab> lab_;
  bool ok_ = true;
};

// FPK_LAB_SPEED as a factor; a value that is not a positive number is reported and gives 1.
double LabSpeed(const std::string& text, const MessageSink& sink);

}  // namespace acquire::sim
