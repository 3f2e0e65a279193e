#include "kit/shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kit {

std::string userShell() {
  const char* s = std::getenv("SHELL");
  return (s != nullptr && *s != '\0') ? std::string(s) : std::string("/bin/sh");
}

int RealShell::run(const std::string& commandLine) {
  std::string sh = userShell();
  if (suspend_) suspend_();
  int status = -1;
  pid_t pid = fork();
  if (pid == 0) {
    // The command line goes to the shell as one argument; running it is the point.
    if (commandLine.empty()) execl(sh.c_str(), sh.c_str(), static_cast<char*>(nullptr));
    else execl(sh.c_str(), sh.c_str(), "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int ws = 0;
    pid_t r;
    do r = waitpid(pid, &ws, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  if (resume_) resume_();
  return status;
}

}  // namespace kit
