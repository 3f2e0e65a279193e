// The state of the measurement, which the frame, the run, the saving and the screens of the
// actual values share.
//   if (measState == acquire::MeasState::Complete) ...   // a decay that SaveMeas can save
#pragma once
#include <cstdint>

namespace acquire {

enum class MeasState : uint8_t {
  Nothing,        // no decay yet, or one not worth saving
  Running,
  Restart,        // key r: the run starts again
  Complete,       // all sweeps summed: savable
  Saved,
  FalseTriggers,  // ended on too many flashes without a trigger
  Aborted,        // ended by Esc
};

}  // namespace acquire
