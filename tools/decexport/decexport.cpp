/*
 * Leads the user from a directory to finished plot files. RunDecexport settles the directory, has
 * a decay file picked, opens it and asks for the decay range, then gets the plot layout from
 * AskGeometry and hands reader, layout and last decay number to WritePlots. The reader reports
 * trouble through a callback that prints the line and sets a flag; the run goes on through the
 * remaining questions, and the flag decides the exit code at the end.
 */
#include "tools/decexport/decexport.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

#include "common/decfile.h"
#include "kit/filepick.h"
#include "kit/helpers.h"
#include "kit/session.h"
#include "tools/decexport/export.h"
#include "tools/decexport/plotfile.h"

namespace decexport {

namespace {

constexpr const char* kHelp[] = {
    "Writes decays into 'decs1.DAT', which is linked as data source to 'decs.jnb'.",
    "Search for the input file '*.dec' starts in the current directory or in the",
    "directory given as command-line parameter.",
    "In SPW: mark cols A to D, menu 'Data>External Data>aktualise>import', done.",
};

// Asks "decays per plot" until the spacing lies between 0 and the clip depth; false when the
// answer leaves no spacing at all (one curve per plot).
bool askDecaysPerPlot(common::ConsoleDialog& d, Geometry& g) {
  const float height = g.plotDecades - g.clipDecades;
  for (;;) {
    // The default is worked out from the current spacing, so a refused answer returns as the next
    // default: with a height of 6, answer 0 gives 6 / -1 = -6, and round(6 / -6 + 1) is 0 again.
    const int16_t n = d.ReadInteger("decays per plot", decaysFor(g, g.spacing));
    // One curve would make the divisor below zero. The spacing is left untouched, so the next
    // round still has a usable default.
    if (n == 1) return false;
    g.spacing = height / static_cast<float>(n - 1);
    if (g.spacing > 0 && g.spacing < g.clipDecades) return true;
  }
}

}  // namespace

Geometry AskGeometry(common::ConsoleDialog& d, Geometry g) {
  for (;;) {
    do {
      g.plotDecades = d.ReadReal("Nr. of decades whole plot", g.plotDecades);
    } while (!(g.plotDecades > 1 && g.plotDecades < 22));
    do {
      g.clipDecades = d.ReadReal("Clipping: decades per decay", g.clipDecades);
    } while (!(g.clipDecades > 0 && g.clipDecades < 5));
    // Starting over keeps the answers already in g, which become the defaults of the repeated
    // questions.
    if (g.plotDecades <= g.clipDecades || !askDecaysPerPlot(d, g)) continue;
    g.decaysPerPlot = decaysFor(g, g.spacing);
    if (d.AskYesNo("Input parameters ok", true)) return g;
  }
}

int RunDecexport(kit::Session& session, const std::vector<std::string>& args) {
  kit::Screen& screen = session.screen;
  common::InstallEingabeExit(session);
  common::ConsoleDialog dialog(screen, session.keys());

  std::string dir = "./";
  if (args.empty()) {
    for (const char* line : kHelp) screen.writeLine(line);
  } else {
    if (DIR* d = ::opendir(args[0].c_str())) {
      ::closedir(d);
    } else {
      screen.writeLine("cannot open " + args[0] + ": " + std::strerror(errno));
      return 1;
    }
    dir = kit::addSlash(args[0]);
  }

  kit::FileSelLayout layout;
  layout.outer = {3, 4, kit::kCols, kit::kRows};
  layout.columns = 4;
  const kit::FileSelResult chosen = kit::selectFile(screen, session.keys(), dir + "*.DEC", layout);
  if (chosen.status == kit::FileSelStatus::Error) {
    screen.writeLine("critical error selecting  *.dec");
    return 1;
  }
  if (chosen.status == kit::FileSelStatus::Cancelled) return 0;

  // Declared before dec because the reader's callback holds a reference to it.
  bool damaged = false;  // the reader refused the file or a decay in it
  common::DecReader dec([&screen, &damaged](common::DecMsg, std::string_view line) {
    screen.writeLine(line);
    damaged = true;
  });
  dec.Open(chosen.path);
  // The file must be open by now, since the default is the number of its next decay.
  const int16_t fromMr = dialog.ReadInteger("from Decay Nr.", dec.nextMrNr());
  const int16_t toMr = dialog.ReadInteger("to Decay Nr.", 999);
  while (dec.nextMrNr() < fromMr && dec.isOpen()) dec.Skip();

  const Geometry g = AskGeometry(dialog, Geometry{});
  // Nothing readable from the start (no decay file, its first decay damaged): say that no file comes.
  if (!dec.isOpen() && damaged) screen.writeLine("no curve readable, " + baseName(1) + " not written");
  // The flush shows each piece of progress at once instead of after the whole file.
  const std::string failed = WritePlots(dec, g, toMr, [&screen](std::string_view text) {
    if (text == "\n") screen.writeLine();
    else screen.write(text);
    screen.flush();
  });
  dec.Close();
  if (!failed.empty()) {
    screen.writeLine("cannot write " + failed);
    return 1;
  }
  return damaged ? 1 : 0;
}

std::string UsageText() {
  std::string text = "usage: decexport [DIRECTORY]\n";
  for (const char* line : kHelp) text += std::string(line) + "\n";
  return text + "\n  --help               this text\n  --version            the version\n";
}

}  // namespace decexport
