/*
 * Drives a program inside a tmux server of its own by building shell command lines and reading
 * their output. The constructor starts the server and one detached session; keys, screen text and
 * the ended state then go through short tmux calls to that server. Waiting means asking again
 * every 20 ms until the answer fits or time runs out, and the destructor takes the server down.
 */
#include "tools/decexport/tmux_session.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace decexport::e2e {

namespace {

// Inside single quotes the shell has no escape, so a quote closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Returns only the output; a command that fails looks like one that printed nothing.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

template <typename Pred>
bool poll(Pred pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The condition is tested before the clock, so even a zero timeout gives it one try.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool TmuxSession::available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& command, const std::string& dir)
    : socket_("fpk-e2e-" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this))) {
  // The command goes in unquoted so that it can carry arguments, and exec makes the program itself
  // the pane's process.
  const std::string shell = "cd " + quote(dir) + " && exec env TERM=xterm-256color LC_ALL=C.UTF-8 " + command;
  // Options first, so a program that ends at once still leaves its pane to be read.
  const int rc = std::system(("tmux -L " + socket_ + " -f /dev/null start-server \\; set-option -g escape-time 10 \\;"
                              " set-option -g remain-on-exit on \\; new-session -d -x 80 -y 25 " + quote(shell))
                                 .c_str());
  ok_ = rc == 0;
}

TmuxSession::~TmuxSession() { tmux("kill-server"); }

std::string TmuxSession::tmux(const std::string& args) const {
  return run("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::send(const std::string& keys, bool literal) {
  tmux(std::string("send-keys -t 0 ") + (literal ? "-l " : "") + quote(keys));
}

std::string TmuxSession::capture() const { return tmux("capture-pane -p -t 0"); }

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  return poll([&] { return capture().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitExit(std::chrono::milliseconds timeout) const {
  // The quotes keep the shell from taking # as the start of a comment. The query works only
  // because remain-on-exit keeps the dead pane.
  return poll([&] { return tmux("display-message -p -t 0 '#{pane_dead}'").starts_with("1"); }, timeout);
}

}  // namespace decexport::e2e
