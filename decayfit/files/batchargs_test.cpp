/*
 * Checks the batch command line by passing argument lists to ParseBatchArgs and reading back the
 * BatchOptions. An empty return value means success, so the good cases compare with "" and the bad
 * ones ask only for some message, whatever its wording. The two good parses of the option test
 * share one object, while each bad list gets a fresh one.
 */
#include "decayfit/files/batchargs.h"

#include <gtest/gtest.h>

namespace decayfit {
namespace {

TEST(BatchArgs, Defaults) {
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "data/m12.dec"}, o), "");
  EXPECT_EQ(o.file, "data/m12.dec");
  EXPECT_EQ(o.mrFrom, 0);
  EXPECT_EQ(o.mrTo, 999);
  EXPECT_FALSE(o.start);
  EXPECT_FALSE(o.free);
  EXPECT_FLOAT_EQ(o.tAnfMs, 2);
  EXPECT_FLOAT_EQ(o.tEndeMs, 9999);
  EXPECT_FALSE(o.save);
  EXPECT_EQ(o.protName, "data/m12.eft");
  EXPECT_EQ(o.updName, "data/m12.upd");
}

TEST(BatchArgs, Options) {
  BatchOptions o;
  ASSERT_EQ(ParseBatchArgs({"--batch", "a.b/run", "--mr", "5-17", "--start", "1e5,300,0,10,-2e3,50,12.5",
                            "--free", "I1,w1,I3,w3", "--window", "0.5,40", "--save", "--upd", "x.upd"},
                           o),
            "");
  EXPECT_EQ(o.mrFrom, 5);
  EXPECT_EQ(o.mrTo, 17);
  ASSERT_TRUE(o.start);
  // The list fills the array from index 1, so the fifth value, -2e3, is found at index 5.
  EXPECT_EQ((*o.start)[5], -2e3L);
  EXPECT_EQ((*o.start)[7], 12.5L);
  ASSERT_TRUE(o.free);
  EXPECT_EQ(*o.free, (std::array<bool, 8>{false, true, true, false, false, true, true, false}));
  EXPECT_FLOAT_EQ(o.tAnfMs, 0.5f);
  EXPECT_FLOAT_EQ(o.tEndeMs, 40);
  EXPECT_TRUE(o.save);
  EXPECT_EQ(o.protName, "a.b/run.eft");  // the dot of a folder is no extension
  EXPECT_EQ(o.updName, "x.upd");
  // o still holds the values of the first parse here. A single MR number sets both ends of the
  // range, --batch may come last, and "none" gives a mask that is present but all false, unlike a
  // missing --free, which leaves the optional empty.
  ASSERT_EQ(ParseBatchArgs({"--mr", "7", "--free", "none", "--batch", "f"}, o), "");
  EXPECT_EQ(o.mrFrom, 7);
  EXPECT_EQ(o.mrTo, 7);
  EXPECT_EQ(*o.free, (std::array<bool, 8>{}));
}

TEST(BatchArgs, Errors) {
  // 1e40 is a well-formed number but beyond the largest float, about 3.4e38. The list ending in a
  // comma has seven fields, the last one empty.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--batch"},
      {"--batch", "f", "--mr", "9-3"},
      {"--batch", "f", "--mr", "1-1000"},
      {"--batch", "f", "--mr", "x"},
      {"--batch", "f", "--start", "1,2,3"},
      {"--batch", "f", "--start", "1,2,3,4,5,6,"},
      {"--batch", "f", "--free", "I1,w9"},
      {"--batch", "f", "--window", "2"},
      {"--batch", "f", "--window", "2,abc"},
      {"--batch", "f", "--window", "nan,5"},
      {"--batch", "f", "--window", "2,inf"},
      {"--batch", "f", "--window", "1e40,5"},
      {"--batch", "f", "--start", "nan,6,0,10,0,3,0"},
      {"--batch", "f", "--start", "2e5,6,0,10,0,3,-infinity"},
      {"--batch", "f", "--frobnicate"},
  };
  for (const auto& args : bad) {
    BatchOptions o;
    // The preset name shows that a failed parse leaves the caller's file name alone, even where
    // --batch f stands before the faulty argument.
    o.file = "untouched";
    EXPECT_NE(ParseBatchArgs(args, o), "") << ::testing::PrintToString(args);
    EXPECT_EQ(o.file, "untouched");
  }
}

}  // namespace
}  // namespace decayfit
