// decayfit: fits one decay at a time with up to three exponentials and a background.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "decayfit/app.h"
#include "decayfit/batch.h"
#include "decayfit/batchargs.h"
#include "kit/graph/graph.h"
#include "kit/session.h"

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
    return decayfit::RunBatch(o, std::cout, std::cerr);
  }
  return kit::runProgram([](kit::Session& s) {
    auto graph = std::make_shared<kit::Graph>();
    auto app = std::make_shared<decayfit::App>(s, *graph);
    // Registered before the program's own end steps, so it runs after them.
    s.atExit([graph, app]() mutable {
      app.reset();
      graph.reset();
    });
    return app->Run();
  });
}
