// The cell temperature and the waits of a batch file: EinstTbad sets the thermostat bath for a
// wanted cell temperature and, in a batch file, waits for a programme of thresholds;
// WartDauer, WartAnfang and WartWarte give a pause that counts from a chosen moment and can be
// interrupted. Times are 64-bit milliseconds of the lab's clock, so waits of any length work.
//
//   acquire::WaitState w;
//   acquire::WartAnfang(w, clock);
//   CommandOutcome out = acquire::WartWarte(frame, w, clock, [&](CommandOutcome& o) { insertDialog(o); });
#pragma once
#include <cstdint>
#include <functional>

#include "acquire/app/frame.h"
#include "acquire/gas/gasmix.h"
#include "kit/clock.h"

namespace acquire {

struct WaitState {
  int16_t waitSeconds = 300;
  bool started = false;  // waitStart is set
  int64_t waitStartMs = 0;
};

inline constexpr int64_t kTbadProgressMs = 180000;  // a progress line this often
inline constexpr int64_t kTbadReadingMs = 1000;     // pause between readings of the cell
inline constexpr int64_t kWaitPollMs = 100;         // the wait looks at the keyboard this often

// The bath set point that brings the cell to T at room temperature traum.
float BathSetPoint(float T, float traum);

// EinstTbad: one cell temperature in the dialog; pairs of temperature and threshold (negative:
// below) ended by a 0 in a batch file, each step waited for. A key ends the programme
// ("ESCaped"; the rest of the pairs is read and the key stays for the batch fetch).
// Each step's line is logged on the way; the outcome is what the last line shows.
CommandOutcome EinstTbad(Frame& f, WaitState& w, GasMixture& gas, const MixtureContext& c, kit::Clock& clock);
CommandOutcome WartDauer(Frame& f, WaitState& w);
CommandOutcome WartAnfang(WaitState& w, kit::Clock& clock);
// The wait. insertDialog pushes a dialog level with "WartWarte" as the line the interrupted
// file resumes with (Esc during the wait), and puts its errors into the outcome it is given.
CommandOutcome WartWarte(Frame& f, WaitState& w, kit::Clock& clock,
                         const std::function<void(CommandOutcome&)>& insertDialog);

}  // namespace acquire
