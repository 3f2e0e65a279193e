// The command table: each code once, the keywords the batch files and protocols use.
#include "acquire/app/commandtable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace acquire {
namespace {

TEST(CommandTable, EveryCodeOnceWithItsHandlerAndKeyword) {
  std::set<int> codes;
  int named = 0;
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.keyword);
    EXPECT_TRUE(codes.insert(c.code).second);
    EXPECT_NE(c.run, nullptr);
    EXPECT_EQ(c.itemText != nullptr, c.code <= cmd::SollCalc);  // the items of "Sollwerte" show values
    EXPECT_EQ(FindCommand(c.code), &c);
    EXPECT_EQ(Keyword(c.code), c.keyword);
    if (c.keyword.empty()) continue;
    ++named;
    EXPECT_EQ(LookupKeyword(c.keyword), &c);
  }
  EXPECT_EQ(codes.size(), 43u);
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 43);
  EXPECT_EQ(named, 39);  // four commands only the menu gives
  for (int code : {cmd::Ueberlauf, cmd::IstWerte, cmd::MessView, cmd::BatStack}) EXPECT_EQ(FindCommand(code)->keyword, "");
  for (int code : {0, 44, 49, 50}) {
    EXPECT_EQ(FindCommand(code), nullptr) << code;
    EXPECT_EQ(Keyword(code), "") << code;
  }
}

TEST(CommandTable, BatchTokensMatchWithoutCaseAndBlanks) {
  const struct {
    const char* token;
    int code;  // 0: none
  } cases[] = {
      {"sollcreakt", cmd::SollcReakt}, {"SOLLCREAKT3", cmd::SollcReakt3}, {" ende", cmd::Ende},  // a ":" token keeps its blanks
      {"Sollc Reakt", cmd::SollcReakt}, {"Reak", 0}, {"", 0}, {"   ", 0}, {"Ende2", 0}, {"Endee", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const Command* found = LookupKeyword(c.token);
    EXPECT_EQ(found == nullptr ? 0 : found->code, c.code);
  }
}

}  // namespace
}  // namespace acquire
