// decexport [DIRECTORY]: a range of decays as stacked, clipped log curves in decs1.DAT, ...
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/sysfile.h"
#include "common/usage.h"
#include "kit/session.h"
#include "tools/decexport/decexport.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto rc = common::AnswerInfo(args, "decexport", decexport::UsageText(), std::cout)) return *rc;
  std::string lastScreen;  // what a terminal run leaves standing, as a console program does
  const int rc = kit::runProgram([&](kit::Session& s) {
    const int code = decexport::RunDecexport(s, args);
    if (!s.headless()) lastScreen = s.screen.text();
    return code;
  }, common::WriteFileWhole);
  while (lastScreen.ends_with("\n\n")) lastScreen.pop_back();
  std::fputs(lastScreen.c_str(), stdout);
  return rc;
}
