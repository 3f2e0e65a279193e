/*
 * Checks how Techplot file names are built and where the Techplot directory comes from, using
 * small installation files written to the working directory.
 */
#include "decayfit/techplot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace decayfit {
namespace {

TEST(Techplot, NamesKeepTwelveCharacters) {
  struct Case { int16_t mr; std::string name, prefix; };
  const Case cases[] = {{7, "7.dec", "XXXXXX"}, {45, "45.dec", "XXXXX"}, {123, "123.dec", "XXXX"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TechplotName(c.mr), c.name);
    EXPECT_EQ(DefaultTechplotPrefix(c.name), c.prefix);
    EXPECT_EQ((c.prefix + "^" + c.name).size(), 12u);
  }
}

TEST(Techplot, DirectoryFromTheSecondLineOfTheInstallationFile) {
  {
    // The expected result has neither CR nor LF, so the line ending must be stripped. Each
    // temporary stream closes at the end of its statement, before the files are read.
    std::ofstream("pfade.sys", std::ios::binary) << "C:\\TECHPLOT\\\r\n/home/lab/plots/\r\nmore\r\n";
    std::ofstream("pfade1.sys", std::ios::binary) << "only one line\r\n";
  }
  EXPECT_EQ(TechplotDirFrom("pfade.sys", "./"), "/home/lab/plots/");
  EXPECT_EQ(TechplotDirFrom("pfade1.sys", "./"), "./");
  EXPECT_EQ(TechplotDirFrom("missing.sys", "./"), "./");
}

}  // namespace
}  // namespace decayfit
