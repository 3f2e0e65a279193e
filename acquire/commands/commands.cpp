/*
 * Compares a batch token with a keyword in one pass over the token, where k counts the keyword
 * letters matched so far and blanks are passed over.
 */
#include "acquire/commands/commands.h"

#include <cctype>

namespace acquire {

namespace {
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

bool KeywordMatches(std::string_view keyword, std::string_view token) {
  size_t k = 0;
  for (char c : token) {
    if (c == ' ') continue;
    if (k == keyword.size() || Lower(keyword[k]) != Lower(c)) return false;
    ++k;
  }
  // A token that runs out early fails here: Soll stops at k = 4 of the 10 letters of SollSweeps.
  return k != 0 && k == keyword.size();
}

}  // namespace acquire
