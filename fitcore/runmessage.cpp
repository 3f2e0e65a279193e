/*
 * Picks a fixed text by status; quiet outcomes return before the line end is added.
 */
#include "fitcore/runmessage.h"

namespace fitcore {

std::string RunMessage(RunStatus status) {
  const char* text = nullptr;
  // A new status needs its own case: text must be non-null after the switch.
  switch (status) {
    case RunStatus::BadStart: text = kMsgBadStart; break;
    case RunStatus::StepToZero: text = kMsgStepToZero; break;
    case RunStatus::Aborted: text = kMsgAborted; break;
    case RunStatus::NotRun:
    case RunStatus::Converged: return "";
  }
  return std::string(text) + "\r\n";
}

}  // namespace fitcore
