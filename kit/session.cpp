#include "kit/session.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "kit/settings.h"
#include "kit/stop.h"
#include "kit/internal/terminal.h"

namespace kit {

Session::Session(std::string_view keyScript) : Session(nullptr, std::make_unique<FakeClock>()) {
  std::optional<KeyScriptError> err;
  script_.add(parseScript(keyScript, &err));
  if (err) throw std::invalid_argument("key script line " + std::to_string(err->line) + ": " + err->message);
}

Session::Session(std::unique_ptr<Terminal> terminal, std::unique_ptr<Clock> clock)
    : terminal_(std::move(terminal)), clock_(std::move(clock)) {
  fake_ = dynamic_cast<FakeClock*>(clock_.get());
  keyboard_ = std::make_unique<Keyboard>(*clock_);
  if (fake_ != nullptr) fake_->holdJumpsWhile([kb = keyboard_.get()] { return kb->keyDueAtPoll(); });
  if (terminal_) {
    screen.setDisplay(terminal_.get());
    keyboard_->addSource(terminal_.get());
    shell_ = std::make_unique<RealShell>(*clock_, [this] { suspendTerminal(); }, [this] { resumeTerminal(); });
  } else {
    keyboard_->addSource(&script_);
    keyboard_->setScripted(true);
    auto rec = std::make_unique<RecordingShell>();
    recording_ = rec.get();
    shell_ = std::move(rec);
  }
  keyboard_->setWaitHook([this] { onWait(); });
  keyboard_->setPollHook([this] {
    if (terminal_ && terminal_->takeResize()) screen.invalidate();
    screen.flush();
  });
}

Session::~Session() {
  screen.setDisplay(nullptr);
}

namespace {

// A key script is a text typed by hand or by a test: beyond this it is no key script (and
// /dev/zero would never end).
constexpr std::size_t kMaxScriptBytes = 1 << 20;

std::string readScript(std::istream& in, const std::string& name) {
  std::string text;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) throw std::runtime_error("key script " + name + " is larger than 1 MiB");
  }
  if (in.bad()) throw std::runtime_error("cannot read key script " + name);
  return text;
}

}  // namespace

std::unique_ptr<Session> Session::fromEnvironment(FileWriter snapshotWriter) {
  std::string keysFile = setting("KEYS");
  std::unique_ptr<Session> s;
  if (keysFile.empty() && isatty(0)) {
    catchStopSignals();  // before the terminal is taken, so that a request always gives it back
    auto term = Terminal::open();
    if (term) s.reset(new Session(std::move(term), std::make_unique<RealClock>()));
  }
  if (!s) {
    std::string text;
    if (keysFile.empty() || keysFile == "-") {
      text = readScript(std::cin, "on standard input");
    } else {
      std::error_code ec;
      if (std::filesystem::is_directory(keysFile, ec)) throw std::runtime_error("key script " + keysFile + " is a folder");
      std::ifstream in(keysFile, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read key script " + keysFile);
      text = readScript(in, keysFile);
    }
    // Only now: until the script is read, nothing is open, and a read that waits (a FIFO without
    // a writer, a terminal as standard input) ends at once on Ctrl+C, SIGTERM or SIGHUP.
    catchStopSignals();
    std::unique_ptr<Clock> clock;
    if (setting("CLOCK") == "fake") clock = std::make_unique<FakeClock>();
    else clock = std::make_unique<RealClock>();
    s.reset(new Session(nullptr, std::move(clock)));
    std::optional<KeyScriptError> err;
    s->script_.add(parseScript(text, &err));
    if (err) throw std::invalid_argument("key script line " + std::to_string(err->line) + ": " + err->message);
    // Commands of a scripted run from the command line are really run.
    s->shell_ = std::make_unique<RealShell>(*s->clock_);
    s->recording_ = nullptr;
  }
  std::string dir = setting("SNAPSHOT");
  if (!dir.empty()) s->setSnapshotDir(dir, setting("SNAPSHOT_ATTRS") == "1", std::move(snapshotWriter));
  return s;
}

void Session::setSnapshotDir(const std::string& dir, bool attrs, FileWriter writer) {
  snapDir_ = dir;
  snapAttrs_ = attrs;
  snapWriter_ = std::move(writer);
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    snapDir_.clear();
    throw std::runtime_error("cannot use snapshot folder " + dir + (ec ? ": " + ec.message() : ": not a folder"));
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    snapDir_.clear();
    throw std::runtime_error("cannot write into snapshot folder " + dir);
  }
}

void Session::onWait() {
  if (terminal_ && terminal_->takeResize()) screen.invalidate();
  screen.flush();
  snapshot(false);
}

void Session::snapshot(bool atExit) {
  if (!atExit && screen.changeCount() == lastSnapChange_) return;
  lastSnapChange_ = screen.changeCount();
  std::string text = screen.text();
  waits.push_back(text);
  if (snapDir_.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "%04d%s", ++snapCount_, atExit ? "-exit" : "");
  const std::string base = snapDir_ + "/" + name;
  auto write = [&](const std::string& path, std::string_view bytes) {
    std::string why;
    return snapWriter_ && snapWriter_(path, bytes, &why);
  };
  const bool ok = write(base + ".txt", text) && (!snapAttrs_ || write(base + ".attr", screen.attrText()));
  // Said once, after the run: a folder that fills up does not stop the program.
  if (!ok && !snapFailed_) reportError("snapshot not written: " + base + ".txt");
  snapFailed_ = snapFailed_ || !ok;
}

void Session::atExit(std::function<void()> handler) { exitHandlers_.push_back(std::move(handler)); }

void Session::runExitHandlers() {
  while (!exitHandlers_.empty()) {
    auto h = std::move(exitHandlers_.back());
    exitHandlers_.pop_back();
    h();
  }
}

void Session::suspendTerminal() {
  screen.flush();
  if (terminal_) terminal_->suspend();
}

void Session::resumeTerminal() {
  if (terminal_) terminal_->resume(screen);
}

int runProgram(const std::function<int(Session&)>& body, FileWriter snapshotWriter) {
  std::unique_ptr<Session> s;
  try {
    s = Session::fromEnvironment(std::move(snapshotWriter));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  int rc = 0;
  std::string failure;  // reported once the terminal is given back
  try {
    rc = body(*s);
  } catch (const ProgramExit& e) {
    rc = e.code;
  } catch (const StopRequested& e) {
    rc = 128 + e.signal;  // the exit handlers below are the program's own end
  } catch (const ScriptExhausted& e) {
    rc = 3;
    failure = e.what();
  } catch (const std::exception& e) {
    rc = 1;
    failure = e.what();
  }
  try {
    s->runExitHandlers();
  } catch (const ProgramExit& e) {
    rc = e.code;
  } catch (const StopRequested& e) {
    rc = 128 + e.signal;
  } catch (const ScriptExhausted&) {
  }
  s->snapshot(true);
  s->screen.flush();
  std::string last = s->screen.text();
  bool headless = s->headless();
  const std::vector<std::string> errors = s->errorLines();
  s.reset();
  // A headless run shows its last screen as text. (After a terminal run the terminal's own
  // screen comes back; a program that wants its last screen to stay writes it out itself.)
  while (last.size() > 1 && last[last.size() - 1] == '\n' && last[last.size() - 2] == '\n') last.pop_back();
  if (headless && last != "\n") std::cout << last << std::flush;
  for (const std::string& line : errors) std::cerr << line << "\n";
  if (!failure.empty()) std::cerr << failure << "\n";
  return rc;
}

}  // namespace kit
