// acquire: drives a flash-photolysis experiment from menus and batch files, on the simulated lab.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/app.h"
#include "acquire/wiring.h"
#include "common/sessiongraph.h"
#include "kit/session.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cout << acquire::App::MissingParameterText();
    return 0;
  }
  std::vector<std::string> fatal;
  const int rc = kit::runProgram([&args, &fatal](kit::Session& s) {
    std::shared_ptr<kit::Graph> graph = common::OpenSessionGraph(s, kit::readGraphSettings());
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
      common::CloseSessionGraph(s, graph);
      s.screen.restore(last);
    });
    const int code = app->Run();
    if (code != 0 && !s.headless()) fatal = lab->messages;  // the terminal's screen goes away
    return code;
  });
  for (const std::string& l : fatal) std::cerr << l << "\n";
  return rc;
}
