// decsum: adds a range of decays of a decay file (selected by MR number) into one decay,
// sweep-weighted, keeping the conditions of the first, and appends it to an output file.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace decsum {

// Exit codes: 0 done (or usage shown); 1 MR numbers not integers, or an input, range or write
// problem; 128 + the signal when a request to stop (kit/stop.h) came before the write began.
// out gets the usage text and the decay file's format messages, err our own refusals.
int RunDecsum(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace decsum
