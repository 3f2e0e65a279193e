// The decexport program: help text or directory, choice of the decay file, the range and
// geometry dialogue, then the plot files (see export.h).
#pragma once
#include <string>
#include <vector>

#include "common/eingabe.h"
#include "tools/decexport/curve.h"

namespace kit {
class Session;
}

namespace decexport {

// Asks plot height, clip depth and curves per plot until they fit together and are confirmed;
// g gives the first defaults. A plot not higher than the clip depth, or one curve per plot,
// leaves no spacing and goes back to the decades questions.
Geometry AskGeometry(common::ConsoleDialog& d, Geometry g);

// The whole run; args are the command-line parameters after the program name. Exit code 1
// when DIRECTORY cannot be opened, a plot file cannot be written, or the decay file or a decay
// in it is damaged (after writing what the readable decays allow).
int RunDecexport(kit::Session& session, const std::vector<std::string>& args);

// Text of decexport --help.
std::string UsageText();

}  // namespace decexport
