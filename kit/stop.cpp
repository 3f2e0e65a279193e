#include "kit/stop.h"

#include <signal.h>

#include <initializer_list>

namespace kit {

namespace {

volatile sig_atomic_t gStop = 0;

void onStopSignal(int sig) {
  if (gStop == 0) gStop = sig;
}

}  // namespace

void catchStopSignals() {
  struct sigaction sa{};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a write in progress is finished, not cut short
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&set, sig);
  }
  // A parent may have blocked them; a request that is already pending is noted now.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int stopSignal() { return gStop; }

void requestStop(int signal) {
  if (gStop == 0) gStop = signal;
}

void clearStop() { gStop = 0; }

int stopExitCode() { return gStop != 0 ? 128 + gStop : 0; }

}  // namespace kit
