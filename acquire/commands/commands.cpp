#include "acquire/commands/commands.h"

#include <cctype>
#include <string>

namespace acquire {

namespace {
constexpr std::array<std::string_view, cmd::kCount + 1> kKeywords = {
    "",           "Inert",        "OHq",          "Reakt",       "Scav",        "Reakt3",
    "SollSumflow", "SollcOHq",    "SollcReakt",   "SollcScav",   "SollcReakt3", "SollSweeps",
    "SollblFrequ", "SollBlEnergie", "SolltEnd",   "SollTzelle",  "SollpZelle",  "SollTrohr",
    "SollCalc",   "EinstKonz",    "EinstTbad",    "",            "WartDauer",   "WartAnfang",
    "WartWarte",  "ProtIstWerte", "",             "ZeigeCalib",  "ZeigeAntoine", "ZeigeZeit",
    "Messung",    "",             "MessBrumm",    "N2off",       "SaveOpen",    "SaveMeas",
    "BatGosub",   "BatReturn",    "BatKill",      "BatChain",    "BatMsg",      "",
    "DosBefehl",  "Ende"};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

std::string_view Keyword(int code) {
  return code >= 0 && code <= cmd::kCount ? kKeywords[static_cast<size_t>(code)] : std::string_view{};
}

uint8_t LookupKeyword(std::string_view token) {
  std::string t;
  for (char c : token)
    if (c != ' ') t.push_back(Lower(c));
  if (t.empty()) return 0;
  for (uint8_t code = 1; code <= cmd::kCount; ++code) {
    const std::string_view k = kKeywords[code];
    if (k.size() != t.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size() && same; ++i) same = Lower(k[i]) == t[i];
    if (same) return code;
  }
  return 0;
}

}  // namespace acquire
