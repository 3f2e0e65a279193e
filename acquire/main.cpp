// acquire: drives a flash-photolysis experiment from menus and batch files, on the simulated lab.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/app/app.h"
#include "acquire/wiring.h"
#include "common/sessiongraph.h"
#include "common/sysfile.h"
#include "common/usage.h"
#include "kit/session.h"

namespace {
constexpr const char* kUsage =
    "usage: acquire BATCHFILE\n"
    "\n"
    "Runs an experiment on the simulated lab. Start-up asks whether to initialise the 8255\n"
    "(Enter: no, the valves keep their state), the output files (\"Filenamen ohne .dec und\n"
    ".prt\", then \"Disk-Nr\"), then runs the commands of BATCHFILE; when the file ends the\n"
    "menu takes over (a batch file ending in Ende ends the program). Alt-X ends it, Esc while\n"
    "a batch file runs inserts a dialog level (the menu).\n"
    "calibr.dat and antoine.dat must be in the current directory (examples/ of the sources\n"
    "holds both). FPK_LAB names the lab's settings file, FPK_LAB_SPEED makes the lab run\n"
    "faster than real time, FPK_CLOCK=fake lets a scripted run take no time.\n"
    "Exit code 0; 1 after a fatal start or a protocol that could not be written; 2 without\n"
    "BATCHFILE.\n"
    "\n"
    "  --help               this text\n"
    "  --version            the version\n";
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto rc = common::AnswerInfo(args, "acquire", kUsage, std::cout)) return *rc;
  if (args.empty()) {  // nothing to do: the notice, and the exit code of a bad command line
    std::cout << acquire::App::MissingParameterText();
    return 2;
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
  }, common::WriteFileWhole);
  for (const std::string& l : fatal) std::cerr << l << "\n";
  return rc;
}
