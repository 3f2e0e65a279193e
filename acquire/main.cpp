// acquire: drives a flash-photolysis experiment from menus and batch files, on the simulated lab.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/app.h"
#include "acquire/wiring.h"
#include "common/sysfile.h"
#include "kit/cp437.h"
#include "kit/graph/graph_setup.h"
#include "kit/session.h"

namespace {

// Saved pictures go through the file layer like every other file: whole or not at all.
bool SavePicture(const std::string& path, std::string_view bytes, std::string* reason) {
  return common::WriteFileAtomic(path, bytes, reason);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cout << acquire::App::MissingParameterText();
    return 0;
  }
  std::vector<std::string> fatal;
  const int rc = kit::runProgram([&args, &fatal](kit::Session& s) {
    kit::GraphSettings gs = kit::readGraphSettings();
    auto backend =
        kit::makeGraphBackend(gs, [&s](const std::string& line) { s.screen.writeLine(line); }, SavePicture,
                              kit::unicodeToCp437);
    auto graph = std::make_shared<kit::Graph>(std::move(backend), gs.config);
    s.keys().addSource(&graph->keys());
    auto lab = std::make_shared<acquire::LabUnits>(s);
    auto app = std::make_shared<acquire::App>(s, args);
    acquire::WireLab(*app, *lab);
    acquire::WireMeasurement(*app, *lab, *graph);
    // Registered before the program's own exit handlers, so it runs after them; the last
    // screen (the window "Protokoll") stays as it was.
    s.atExit([app, lab, graph, &s]() mutable {
      kit::SavedRegion last;
      s.screen.save(kit::Rect{}, last);
      app.reset();
      lab.reset();
      s.keys().removeSource(&graph->keys());
      graph.reset();
      s.screen.restore(last);
    });
    const int code = app->Run();
    if (code != 0 && !s.headless()) fatal = lab->messages;  // the terminal's screen goes away
    return code;
  });
  for (const std::string& l : fatal) std::cerr << l << "\n";
  return rc;
}
