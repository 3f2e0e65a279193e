// decexport [DIRECTORY]: a range of decays as stacked, clipped log curves in decs1.DAT, ...
#include <string>
#include <vector>

#include "kit/session.h"
#include "tools/decexport/decexport.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kit::runProgram([&args](kit::Session& s) { return decexport::RunDecexport(s, args); });
}
