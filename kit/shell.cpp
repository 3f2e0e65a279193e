#include "kit/shell.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kit/stop.h"

namespace kit {

std::string userShell() {
  const char* s = std::getenv("SHELL");
  return (s != nullptr && *s != '\0') ? std::string(s) : std::string("/bin/sh");
}

namespace {

constexpr int kPollMs = 10;          // the wait looks at the child and at stop requests this often
constexpr int kCommandGraceMs = 2000;  // a command told to end is killed after this
constexpr int64_t kPauseStepMs = 50;   // the pause after a command looks at stop requests this often

// The terminal's foreground process group is pgid, when standard input is the terminal this
// process was started in the foreground of (a background caller leaves it alone).
void GiveTerminal(pid_t pgid) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);  // a background group may set it only so
  tcsetpgrp(0, pgid);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int RealShell::run(const std::string& commandLine) {
  if (suspend_) suspend_();
  const int status = exec(commandLine);
  if (resume_) resume_();
  return status;
}

int RealShell::runHeld(const std::string& commandLine, const std::string& banner, const std::string& keyPrompt,
                       int64_t pauseMs, const std::function<void()>& holdHere) {
  if (!suspend_) return Shell::runHeld(commandLine, banner, keyPrompt, pauseMs, holdHere);
  suspend_();
  if (!banner.empty()) {
    std::fputs((banner + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  const int status = exec(commandLine);
  if (stopSignal() != 0) {
    // The program ends at once: no key and no pause.
  } else if (!keyPrompt.empty()) {
    std::fputs(keyPrompt.c_str(), stdout);
    std::fflush(stdout);
    termios saved{};
    const bool tty = tcgetattr(0, &saved) == 0;
    if (tty) {
      termios raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
    }
    // One key, or a stop request meanwhile.
    pollfd in{0, POLLIN, 0};
    while (stopSignal() == 0) {
      const int n = poll(&in, 1, 100);
      if (n > 0) {
        char c = 0;
        if (read(0, &c, 1) >= 0 || errno != EINTR) break;
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    if (tty) tcsetattr(0, TCSANOW, &saved);
  } else {
    // In steps, so that a stop request ends it.
    for (int64_t left = pauseMs; left > 0 && stopSignal() == 0; left -= kPauseStepMs)
      clock_.sleepMs(std::min(left, kPauseStepMs));
  }
  if (resume_) resume_();
  return status;
}


int RealShell::exec(const std::string& commandLine) {
  std::string sh = userShell();
  int status = kShellNotStarted;
  // The command runs in a process group of its own that owns the terminal meanwhile: Ctrl+C at
  // the terminal is meant for the command alone, and a stop request to this program (SIGTERM,
  // SIGHUP) is passed on to the whole group. A SIGINT sent to this program alone is only noted:
  // the program ends after the command.
  const bool terminal = isatty(0) == 1 && tcgetpgrp(0) == getpgrp();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (terminal) GiveTerminal(getpid());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(sig, SIG_DFL);  // as the user's shell expects them
    // The command line goes to the shell as one argument; running it is the point.
    if (commandLine.empty()) execl(sh.c_str(), sh.c_str(), static_cast<char*>(nullptr));
    else execl(sh.c_str(), sh.c_str(), "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    setpgid(pid, pid);  // also here, so that the group exists before a signal is passed on
    if (terminal) GiveTerminal(pid);
    int ws = 0, passedOn = 0, sinceMs = 0;
    for (;;) {
      const pid_t r = waitpid(pid, &ws, WNOHANG);
      if (r == pid) {
        if (WIFEXITED(ws)) status = WEXITSTATUS(ws);
        else if (WIFSIGNALED(ws)) status = shellSignalStatus(WTERMSIG(ws));
        break;
      }
      if (r < 0 && errno != EINTR) break;
      const int stop = stopSignal();
      if (passedOn == 0 && (stop == SIGTERM || stop == SIGHUP)) {
        passedOn = stop;
        kill(-pid, stop);
      } else if (passedOn != 0 && sinceMs >= kCommandGraceMs && passedOn != SIGKILL) {
        passedOn = SIGKILL;  // a command that does not end when told keeps nothing alive
        kill(-pid, SIGKILL);
      }
      if (passedOn != 0) sinceMs += kPollMs;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    if (terminal) GiveTerminal(getpgrp());
  }
  return status;
}

}  // namespace kit
