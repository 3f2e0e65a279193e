// acquire: drives a flash-photolysis experiment from menus and batch files.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "acquire/app.h"
#include "kit/session.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cout << acquire::App::MissingParameterText();
    return 0;
  }
  return kit::runProgram([&args](kit::Session& s) {
    auto app = std::make_shared<acquire::App>(s, args);
    // Registered before the program's own exit handlers, so it runs after them.
    s.atExit([app]() mutable { app.reset(); });
    return app->Run();
  });
}
