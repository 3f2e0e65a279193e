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
#include "kit/terminal.h"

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
  if (terminal_) {
    screen.setDisplay(terminal_.get());
    keyboard_->addSource(terminal_.get());
    shell_ = std::make_unique<RealShell>([this] { suspendTerminal(); }, [this] { resumeTerminal(); });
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

std::unique_ptr<Session> Session::fromEnvironment() {
  catchStopSignals();
  std::string keysFile = setting("KEYS");
  std::unique_ptr<Session> s;
  if (keysFile.empty() && isatty(0)) {
    auto term = Terminal::open();
    if (term) s.reset(new Session(std::move(term), std::make_unique<RealClock>()));
  }
  if (!s) {
    std::string text;
    if (keysFile.empty() || keysFile == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      std::ifstream in(keysFile, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read key script " + keysFile);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<Clock> clock;
    if (setting("CLOCK") == "fake") clock = std::make_unique<FakeClock>();
    else clock = std::make_unique<RealClock>();
    s.reset(new Session(nullptr, std::move(clock)));
    std::optional<KeyScriptError> err;
    s->script_.add(parseScript(text, &err));
    if (err) throw std::invalid_argument("key script line " + std::to_string(err->line) + ": " + err->message);
    // Commands of a scripted run from the command line are really run.
    s->shell_ = std::make_unique<RealShell>();
    s->recording_ = nullptr;
  }
  std::string dir = setting("SNAPSHOT");
  if (!dir.empty()) s->setSnapshotDir(dir, setting("SNAPSHOT_ATTRS") == "1");
  return s;
}

void Session::setSnapshotDir(const std::string& dir, bool attrs) {
  snapDir_ = dir;
  snapAttrs_ = attrs;
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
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
  std::string base = snapDir_ + "/" + name;
  std::ofstream(base + ".txt", std::ios::binary) << text;
  if (snapAttrs_) std::ofstream(base + ".attr", std::ios::binary) << screen.attrText();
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

int runProgram(const std::function<int(Session&)>& body) {
  std::unique_ptr<Session> s;
  try {
    s = Session::fromEnvironment();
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
