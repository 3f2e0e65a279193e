/*
 * Runs a command line in a child process of the user's shell and reduces its end to one status
 * number. run() and runHeld() both put exec() between the suspend and resume callbacks, so the
 * terminal is given up before the fork and taken back after the wait.
 */
#include "kit/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kit {

std::string userShell() {
  const char* s = std::getenv("SHELL");
  return (s != nullptr && *s != '\0') ? std::string(s) : std::string("/bin/sh");
}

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
    // Flushed before the fork, so the banner precedes the command's output and the child inherits
    // no unwritten copy of it.
    std::fflush(stdout);
  }
  const int status = exec(commandLine);
  if (!keyPrompt.empty()) {
    std::fputs(keyPrompt.c_str(), stdout);
    std::fflush(stdout);
    termios saved{};
    const bool tty = tcgetattr(0, &saved) == 0;
    if (tty) {
      termios raw = saved;
      // Without ICANON one key is enough, with no Enter; ISIG stays set, so Ctrl+C still raises a
      // signal here.
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
    }
    char c = 0;
    while (read(0, &c, 1) < 0 && errno == EINTR) {
    }
    if (tty) tcsetattr(0, TCSANOW, &saved);
  } else if (pauseMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  if (resume_) resume_();
  return status;
}

int RealShell::exec(const std::string& commandLine) {
  std::string sh = userShell();
  int status = kShellNotStarted;
  pid_t pid = fork();
  if (pid == 0) {
    // The command line goes to the shell as one argument; running it is the point.
    if (commandLine.empty()) execl(sh.c_str(), sh.c_str(), static_cast<char*>(nullptr));
    else execl(sh.c_str(), sh.c_str(), "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    // Reached when execl fails, so an unusable shell gives status 127, not kShellNotStarted. _exit
    // leaves the stdio buffers copied from the parent unwritten.
    _exit(127);
  }
  if (pid > 0) {
    // Ctrl+C at the terminal is meant for the command: the program itself goes on after it.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    // Set after the fork, because an ignored signal stays ignored across exec and the command
    // would inherit it.
    sigaction(SIGINT, &ignore, &old);
    int ws = 0;
    pid_t r;
    do r = waitpid(pid, &ws, 0);
    while (r < 0 && errno == EINTR);
    // "exit 3" gives 3; an end by SIGTERM (15) gives -1 - 15 = -16, outside both 0..255 and -1.
    if (r == pid && WIFEXITED(ws)) status = WEXITSTATUS(ws);
    else if (r == pid && WIFSIGNALED(ws)) status = shellSignalStatus(WTERMSIG(ws));
    sigaction(SIGINT, &old, nullptr);
  }
  return status;
}

}  // namespace kit
