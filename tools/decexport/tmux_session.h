// Test helper: a program started in a real terminal (tmux on a private socket, 80x25), fed
// with keys and read back from the pane. Waits poll the pane instead of sleeping blindly.
#pragma once
#include <chrono>
#include <string>

namespace decexport::e2e {

class TmuxSession {
 public:
  // Starts command in dir in a detached 80x25 session; ok() tells whether tmux came up.
  TmuxSession(const std::string& command, const std::string& dir);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool ok() const { return ok_; }
  // tmux key names ("Enter", "Escape", "C-j") or, with literal, plain text.
  void send(const std::string& keys, bool literal = false);
  std::string capture() const;
  // True as soon as the pane shows text; false after timeout.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once the program in the pane has ended (the pane stays, marked dead).
  bool waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  static bool available();

 private:
  std::string tmux(const std::string& args) const;
  std::string socket_;
  bool ok_ = false;
};

}  // namespace decexport::e2e
