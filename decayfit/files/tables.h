// Result tables appended per saved fit (wahn.txt, tpl.txt) and the protocol heading.
#pragma once
#include <array>
#include <string>

#include "common/decfile.h"

namespace decayfit {

// Parameters p[1..7] (counts/s and 1/s) and their standard errors (0 for fixed ones); index 0 unused.
struct FitValues {
  std::array<long double, 8> p{};
  std::array<long double, 8> sigma{};
};

inline constexpr const char* kWahnFile = "wahn.txt";
inline constexpr const char* kTplFile = "tpl.txt";

// One line, and a second one when cScav > 1e8.
std::string WahnLines(const common::DecayRecord& rec, const FitValues& v);
std::string TplLine(const common::DecayRecord& rec, const FitValues& v);
// CR LF, "new session, " and the date as " D/MM/YYYY", CR LF.
std::string ProtocolHeading(int day, int month, int year);

}  // namespace decayfit
