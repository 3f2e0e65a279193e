/*
 * Hands the arguments to RunDecsum, whose result becomes the exit status.
 */
#include <iostream>

#include "kit/stop.h"
#include "tools/decsum/decsum.h"

int main(int argc, char** argv) {
  // Skips argv[0], the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  kit::catchStopSignals();
  return decsum::RunDecsum(args, std::cout, std::cerr);
}
