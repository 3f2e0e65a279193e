// Requests to end a run from outside: SIGINT, SIGTERM and SIGHUP, and Ctrl+C typed as a key in
// the raw terminal. The signal handlers only note the signal; the keyboard looks at the note
// whenever a program reads or polls it and throws StopRequested, which runProgram() turns into
// the program's ordinary end (exit handlers, terminal restored) with exit code 128 + signal.
// Programs without a keyboard (decsum, decayfit --batch) ask stopSignal() between steps.
//
//   kit::catchStopSignals();
//   for (...) { if (kit::stopSignal() != 0) return kit::stopExitCode(); work(); }
#pragma once

namespace kit {

// Thrown by the keyboard once a stop was requested.
struct StopRequested {
  int signal = 0;
};

void catchStopSignals();  // installs the handlers of SIGINT, SIGTERM and SIGHUP (idempotent)
int stopSignal();         // the signal of the first request, 0 when none came
void requestStop(int signal);  // a request from the program itself (Ctrl+C as a key; tests)
void clearStop();         // forget a request (tests)
int stopExitCode();       // 128 + the signal

}  // namespace kit
