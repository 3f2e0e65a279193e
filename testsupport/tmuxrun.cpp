#include "testsupport/tmuxrun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <chrono>
#include <thread>

extern char** environ;

namespace kit {
namespace {

// Runs a program with its arguments (no shell) and returns its standard output. A program that
// leaves a daemon behind (the tmux server) must not capture: the daemon would keep the pipe open.
// The environment of the tools: the caller's, without its FPK_ settings, so that a key script,
// clock or snapshot folder exported in the shell that runs the tests cannot reach the program
// under test; a run passes the settings it wants through TmuxOptions::env.
std::vector<char*> toolEnvironment() {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 4) != "FPK_") env.push_back(*e);
  env.push_back(nullptr);
  return env;
}

std::string runTool(const std::vector<std::string>& args, int* status, bool capture = true) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (capture) posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  std::vector<char*> env = toolEnvironment();
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int ws = 0;
  if (rc == 0) waitpid(pid, &ws, 0);
  if (status != nullptr) *status = rc == 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return out;
}

template <class Pred>
bool poll(int timeoutMs, Pred done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace

bool TmuxRun::available() {
  int status = -1;
  runTool({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxRun::TmuxRun(const std::string& command, const TmuxOptions& opt) {
  static std::atomic<int> counter{0};
  socket_ = "fpk-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::vector<std::string> args = {"tmux", "-L", socket_, "-f", "/dev/null", "start-server", ";",
                                   "set", "-g", "default-terminal", opt.term, ";",
                                   "set", "-g", "escape-time", "10", ";",
                                   "set", "-g", "remain-on-exit", "on", ";",
                                   "new-session", "-d", "-x", std::to_string(opt.cols), "-y",
                                   std::to_string(opt.rows), "-c", opt.dir, "-e", "LC_ALL=" + opt.locale};
  for (const std::string& e : opt.env) {
    args.push_back("-e");
    args.push_back(e);
  }
  // The pane's shell runs the program and notes its exit status in a file: the tmux server does
  // not always reap a pane's process, so the pane's own status cannot be relied on. The shell
  // then stays, so the terminal remains as the program left it.
  statusFile_ = (std::filesystem::temp_directory_path() / (socket_ + ".status")).string();
  std::filesystem::remove(statusFile_);
  args.push_back("{ " + command + "\n}; echo $? > '" + statusFile_ + ".part'; mv '" + statusFile_ + ".part' '" +
                 statusFile_ + "'; exec sleep 86400");
  int status = -1;
  runTool(args, &status, false);
  started_ = status == 0;
}

TmuxRun::~TmuxRun() {
  tmux({"kill-server"});
  std::error_code ec;
  std::filesystem::remove(statusFile_, ec);
}

std::string TmuxRun::tmux(const std::vector<std::string>& args, int* status) {
  if (args.empty()) return {};
  std::vector<std::string> all = {"tmux", "-L", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return runTool(all, status);
}

void TmuxRun::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxRun::text(const std::string& literal) { tmux({"send-keys", "-t", "0", "-l", literal}); }

void TmuxRun::resize(int cols, int rows) { tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)}); }

std::string TmuxRun::screen(bool escapes) {
  if (escapes) return tmux({"capture-pane", "-p", "-e", "-t", "0"});
  return tmux({"capture-pane", "-p", "-t", "0"});
}

bool TmuxRun::waitFor(const std::string& needle, int timeoutMs) {
  return poll(timeoutMs, [&] { return screen().find(needle) != std::string::npos; });
}

bool TmuxRun::waitGone(const std::string& needle, int timeoutMs) {
  return poll(timeoutMs, [&] { return screen().find(needle) == std::string::npos; });
}

int TmuxRun::waitExit(int timeoutMs) {
  int code = -1;
  poll(timeoutMs, [&] {
    std::ifstream in(statusFile_);
    return static_cast<bool>(in >> code);
  });
  return code;
}

int TmuxRun::pid() {
  // The program is the child of the pane's shell.
  const std::string shell = tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"});
  const int shellPid = std::atoi(shell.c_str());
  int child = 0;
  poll(5000, [&] {
    std::ifstream in("/proc/" + std::to_string(shellPid) + "/task/" + std::to_string(shellPid) + "/children");
    return static_cast<bool>(in >> child);
  });
  return child;
}

bool TmuxRun::terminalRestored() {
  if (tmux({"display-message", "-p", "-t", "0", "#{alternate_on}"}).rfind('0', 0) != 0) return false;
  // The line discipline as the program left it: echo and line editing on again.
  std::string tty = tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"});
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  int status = -1;
  std::string modes = " " + runTool({"stty", "-F", tty, "-a"}, &status) + " ";
  std::replace(modes.begin(), modes.end(), '\n', ' ');
  return status == 0 && modes.find(" icanon ") != std::string::npos && modes.find(" echo ") != std::string::npos &&
         modes.find(" isig ") != std::string::npos;
}

int runWithSignalPending(const std::vector<std::string>& argv, int signal, const std::string& outFile,
                         const std::string& errFile) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    raise(signal);  // pending across exec
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int ws = 0;
  if (pid < 0 || waitpid(pid, &ws, 0) != pid) return -1;
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

}  // namespace kit
