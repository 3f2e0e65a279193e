// End-to-end runs of a program in a real terminal: a tmux server on a private socket, keys sent
// by their tmux names, the pane's text polled until the expected text appears (no sleeping).
//
//   kit::TmuxRun t(FPK_BIN_DIR "/kitdemo", {.cols = 90, .rows = 30});
//   ASSERT_TRUE(t.waitFor("Kurve 1"));
//   t.keys({"Down", "Enter"});
//   t.text("abc");
//   EXPECT_TRUE(t.waitFor("gewählt"));
#pragma once
#include <string>
#include <vector>

namespace kit {

struct TmuxOptions {
  int cols = 80, rows = 25;
  std::string term = "screen-256color";   // the pane's terminal type
  std::string locale = "C.UTF-8";         // LC_ALL of the program
  std::string dir = ".";                  // working directory
  std::vector<std::string> env{};         // more NAME=value for the program
};

class TmuxRun {
 public:
  static bool available();  // tmux can be started
  TmuxRun(const std::string& command, const TmuxOptions& opt = {});
  ~TmuxRun();  // ends the server
  TmuxRun(const TmuxRun&) = delete;
  TmuxRun& operator=(const TmuxRun&) = delete;

  bool started() const { return started_; }
  void keys(const std::vector<std::string>& names);  // "Down", "C-Left", "M-x", "F1", "Escape"
  void text(const std::string& literal);
  void resize(int cols, int rows);
  std::string screen(bool escapes = false);  // the pane now (escapes: with colour sequences)
  bool waitFor(const std::string& needle, int timeoutMs = 10000);
  bool waitGone(const std::string& needle, int timeoutMs = 10000);
  // Waits until the program has ended; its exit status (128 + the signal that killed it), or -1
  // on timeout.
  int waitExit(int timeoutMs = 10000);
  int pid();  // the program's process id (0 when unknown)
  // The terminal given back: out of the alternate screen, echo and line editing on again.
  bool terminalRestored();

 private:
  std::string tmux(const std::vector<std::string>& args, int* status = nullptr);
  std::string socket_;
  std::string statusFile_;
  bool started_ = false;
};

// Runs a program (no shell, no terminal) with signal already pending and blocked as it starts,
// standard output and error into the files given; a program that takes the signal sees it at
// once, one that does not runs on undisturbed. Its exit status (128 + a signal that killed it).
int runWithSignalPending(const std::vector<std::string>& argv, int signal, const std::string& outFile,
                         const std::string& errFile);

}  // namespace kit
