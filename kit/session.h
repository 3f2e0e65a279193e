// One run of a program: screen, keyboard, clock and shell wired for a real terminal or for a
// scripted (headless) run, screen snapshots, and the exit handlers.
//
//   int main(int argc, char** argv) {
//     return kit::runProgram([](kit::Session& s) { ...; return 0; }, writer /* the program's file seam */);
//   }
//
// Scripted runs: FPK_KEYS=file (or "-" for standard input) makes the run headless and takes the
// keys from the key script (kit/keyscript.h); without a terminal on standard input the script is
// read from standard input. With a terminal on standard input the run uses it, even when
// standard output goes elsewhere. FPK_SNAPSHOT=dir writes the screen text to dir/NNNN.txt each time the
// program waits for input and dir/NNNN-exit.txt at the end; FPK_SNAPSHOT_ATTRS=1 adds NNNN.attr
// (attributes, two hex digits per cell); the files go through the writer the program gives. FPK_CLOCK=fake gives a scripted run a clock that does
// not wait (delays pass at once, the date is 2 Jan 2026 9:07).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/clock.h"
#include "kit/filewriter.h"
#include "kit/keyboard.h"
#include "kit/keyscript.h"
#include "kit/screen.h"
#include "kit/shell.h"

namespace kit {

class Terminal;

class Session {
 public:
  // Headless session with the given key script (tests); clock and shell are fakes.
  explicit Session(std::string_view keyScript = {});
  // Session from the environment: terminal, or a scripted run (see above); snapshots through writer.
  static std::unique_ptr<Session> fromEnvironment(FileWriter snapshotWriter = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Screen screen;
  Clock& clock() { return *clock_; }
  Keyboard& keys() { return *keyboard_; }
  Shell& shell() { return *shell_; }
  bool headless() const { return terminal_ == nullptr; }
  ScriptSource& script() { return script_; }
  FakeClock* fakeClock() { return fake_; }
  RecordingShell* recordingShell() { return recording_; }
  Terminal* terminal() { return terminal_.get(); }

  // Snapshots into dir (created when missing; empty: none) through writer; attrs adds the
  // attribute files. A folder that cannot be made or written into throws (runProgram: message,
  // exit code 2). A snapshot not written (no writer, or it failed) is reported once, after the run.
  void setSnapshotDir(const std::string& dir, bool attrs, FileWriter writer);
  void snapshot(bool atExit = false);
  int snapshotCount() const { return snapCount_; }
  // Every screen text seen at a wait for input (tests look through them).
  std::vector<std::string> waits;

  // Exit handlers run in reverse order of registration by runExitHandlers() (once).
  void atExit(std::function<void()> handler);
  void runExitHandlers();

  // The program's message sink for standard error: while the screen holds the terminal the
  // lines are kept, and runProgram() writes them once it has given the terminal back.
  void reportError(const std::string& line) { errorLines_.push_back(line); }
  const std::vector<std::string>& errorLines() const { return errorLines_; }

  // Give the terminal to another program and take it back (no-ops when headless).
  void suspendTerminal();
  void resumeTerminal();

 private:
  Session(std::unique_ptr<Terminal> terminal, std::unique_ptr<Clock> clock);
  void onWait();
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<Clock> clock_;
  FakeClock* fake_ = nullptr;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Shell> shell_;
  RecordingShell* recording_ = nullptr;
  ScriptSource script_;
  std::string snapDir_;
  FileWriter snapWriter_;
  bool snapAttrs_ = false;
  int snapCount_ = 0;
  bool snapFailed_ = false;
  uint64_t lastSnapChange_ = ~uint64_t{0};
  std::vector<std::function<void()>> exitHandlers_;
  std::vector<std::string> errorLines_;
};

// Thrown to stop the program from anywhere with an exit code; runProgram() catches it.
struct ProgramExit {
  int code = 0;
};

// Runs body in a session from the environment, then the exit handlers and the exit snapshot.
// SIGINT, SIGTERM, SIGHUP and Ctrl+C (kit/stop.h) end body at its next keyboard call; the exit
// handlers then run as after a normal end, and the exit code is 128 + the signal.
// A key script that runs dry ends the run with exit code 3 and a message on standard error; any
// other exception ends it with exit code 1 and its message, after the terminal is restored.
// The session's reported error lines go to standard error then, before that message.
// At the end of a headless run the last screen is written to standard output as text.
// snapshotWriter: the program's file seam, for FPK_SNAPSHOT.
int runProgram(const std::function<int(Session&)>& body, FileWriter snapshotWriter);

}  // namespace kit
