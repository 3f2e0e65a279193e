// Running a command line through the user's shell ($SHELL, else /bin/sh) with the terminal
// suspended meanwhile; an empty command line starts an interactive shell.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/clock.h"

namespace kit {

// The status of a run: the command's exit status (0..255), kShellNotStarted when it could not
// be started, or shellSignalStatus(N) when signal N ended it.
inline constexpr int kShellNotStarted = -1;
constexpr int shellSignalStatus(int signal) { return -1 - signal; }
constexpr int shellSignal(int status) { return status < kShellNotStarted ? -1 - status : 0; }  // 0: none

class Shell {
 public:
  virtual ~Shell() = default;
  // The status of the command (or of the shell), as above.
  virtual int run(const std::string& commandLine) = 0;
  // Runs a command with the program's screen out of the way. When the command gets the
  // program's terminal (ownsTerminal()), this happens there: banner is written before the
  // command, and afterwards keyPrompt is written and one key awaited, or (keyPrompt empty)
  // pauseMs pass, so the command's output stays in sight. Otherwise the caller shows the banner
  // itself and holdHere() is called after the command.
  virtual int runHeld(const std::string& commandLine, const std::string& banner, const std::string& keyPrompt,
                      int64_t pauseMs, const std::function<void()>& holdHere) {
    (void)banner;
    (void)keyPrompt;
    (void)pauseMs;
    const int status = run(commandLine);
    if (holdHere) holdHere();
    return status;
  }
  virtual bool ownsTerminal() const { return false; }
};

// Starts $SHELL -c "commandLine" (or $SHELL alone); suspend/resume wrap the run. The pause after
// a command passes on clock (a fake clock: at once); the command itself runs in real time.
class RealShell : public Shell {
 public:
  explicit RealShell(Clock& clock, std::function<void()> suspend = {}, std::function<void()> resume = {})
      : clock_(clock), suspend_(std::move(suspend)), resume_(std::move(resume)) {}
  int run(const std::string& commandLine) override;
  int runHeld(const std::string& commandLine, const std::string& banner, const std::string& keyPrompt,
              int64_t pauseMs, const std::function<void()>& holdHere) override;
  bool ownsTerminal() const override { return static_cast<bool>(suspend_); }
 private:
  int exec(const std::string& commandLine);
  Clock& clock_;
  std::function<void()> suspend_, resume_;
};

// Records the command lines and answers with a fixed status (tests, scripted runs).
class RecordingShell : public Shell {
 public:
  int run(const std::string& commandLine) override { commands.push_back(commandLine); return status; }
  std::vector<std::string> commands;
  int status = 0;
};

// The shell to use: $SHELL when set and not empty, else /bin/sh.
std::string userShell();

}  // namespace kit
