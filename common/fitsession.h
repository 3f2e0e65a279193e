// What the menu sessions of both fit programs share: the session's run (graph and sound from the
// graph settings; the program let go before the graph), the fit engine's keys and tones, and the
// fatal path of a file the program cannot read or write.
//
//   return common::RunFitSession([](kit::Session& s, kit::Graph& g, kit::Sound* sound) {
//     return std::make_shared<App>(s, g, sound);  // App::Run() gives the exit code
//   });
//   common::KeyToneHooks hooks(s.keys(), sound);   // fitter.setHooks(&hooks)
//   common::RunErrorExit(s, "wahn.txt", "No space left on device");  // "Laufzeitfehler: ...", exit 2
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/sessiongraph.h"
#include "common/sysfile.h"
#include "fitcore/lmfit.h"
#include "kit/graph/sound.h"
#include "kit/keyboard.h"
#include "kit/session.h"

namespace common {

// The engine's look at the keyboard (a key script's keys reach it only when marked <Poll>) and
// its tones (none without a sound). Programs add their display hooks in a subclass.
class KeyToneHooks : public fitcore::FitHooks {
 public:
  KeyToneHooks(kit::Keyboard& keys, kit::Sound* sound) : keys_(keys), sound_(sound) {}
  bool PollKey(uint8_t& ch) override;
  void Tone(int hz, int ms) override;

 private:
  kit::Keyboard& keys_;
  kit::Sound* sound_;
};

// "Laufzeitfehler: FILE: ERROR".
std::string RunErrorText(const std::string& file, const std::string& error);
// That line on the screen and, once the terminal is given back, on standard error.
void ReportRunError(kit::Session& s, const std::string& file, const std::string& error);
// Reports, then ends the program with exit code 2.
[[noreturn]] void RunErrorExit(kit::Session& s, const std::string& file, const std::string& error);

// Runs the menu program make builds (a shared_ptr to something with int Run()) in a session.
template <class Make>
int RunFitSession(Make make) {
  return kit::runProgram([&make](kit::Session& s) {
    kit::GraphSettings gs = kit::readGraphSettings();
    std::shared_ptr<kit::Graph> graph = OpenSessionGraph(s, gs);
    std::shared_ptr<kit::Sound> sound = OpenSessionSound(s, gs);
    auto app = make(s, *graph, sound.get());
    // Registered before the program's own end steps, so it runs after them.
    s.atExit([&s, graph, sound, app]() mutable {
      app.reset();
      CloseSessionGraph(s, graph);
      sound.reset();
    });
    return app->Run();
  }, WriteFileWhole);
}

}  // namespace common
