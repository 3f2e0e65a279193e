// decayfit: fits one decay at a time with up to three exponentials and a background.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/sysfile.h"
#include "decayfit/app.h"
#include "decayfit/batch.h"
#include "decayfit/batchargs.h"
#include "kit/clock.h"
#include "kit/cp437.h"
#include "kit/graph/graph_setup.h"
#include "kit/session.h"
#include "kit/stop.h"

namespace {

// Saved pictures go through the file layer like every other file: whole or not at all.
bool SavePicture(const std::string& path, std::string_view bytes, std::string* reason) {
  return common::WriteFileAtomic(path, bytes, reason);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    if (args[0] == "--help" || args[0] == "-h") {
      std::cout << decayfit::UsageText();
      return 0;
    }
    decayfit::BatchOptions o;
    std::string err = decayfit::ParseBatchArgs(args, o);
    if (!err.empty()) {
      std::cerr << "decayfit: " << err << "\n" << decayfit::UsageText();
      return 2;
    }
    const kit::DateTime now = kit::RealClock().localTime();
    o.day = now.day;
    o.month = now.month;
    o.year = now.year;
    kit::catchStopSignals();
    o.stopSignal = kit::stopSignal;
    return decayfit::RunBatch(o, std::cout, std::cerr);
  }
  return kit::runProgram([](kit::Session& s) {
    kit::GraphSettings gs = kit::readGraphSettings();
    auto backend = kit::makeGraphBackend(
        gs, [&s](const std::string& line) { s.screen.writeLine(line); }, SavePicture, kit::unicodeToCp437);
    auto graph = std::make_shared<kit::Graph>(std::move(backend), gs.config);
    s.keys().addSource(&graph->keys());
    std::shared_ptr<kit::Sound> sound = kit::makeSound(gs.sound, [&s] { s.screen.write("\a"); });
    auto app = std::make_shared<decayfit::App>(s, *graph, sound.get());
    // Registered before the program's own end steps, so it runs after them.
    s.atExit([&s, graph, sound, app]() mutable {
      app.reset();
      s.keys().removeSource(&graph->keys());
      graph.reset();
      sound.reset();
    });
    return app->Run();
  });
}
