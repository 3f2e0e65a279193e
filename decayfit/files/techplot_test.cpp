/*
 * Checks the names of the Techplot files and the search for their directory. The directory test
 * creates its input files and a FIFO in the current directory, which must be writable, and leaves
 * them there.
 */
#include "decayfit/files/techplot.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace decayfit {
namespace {

TEST(Techplot, NamesKeepTwelveCharacters) {
  struct Case { int16_t mr; std::string name, prefix; };
  // The prefix gives up one X for each further digit: for MR 45 it is 5 + 1 + 6 = 12 characters.
  const Case cases[] = {{7, "7.dec", "XXXXXX"}, {45, "45.dec", "XXXXX"}, {123, "123.dec", "XXXX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "MR " << c.mr);
    EXPECT_EQ(TechplotName(c.mr), c.name);
    EXPECT_EQ(DefaultTechplotPrefix(c.name), c.prefix);
    EXPECT_EQ((c.prefix + "^" + c.name).size(), 12u);
  }
}

TEST(Techplot, DirectoryFromTheSecondLineOfTheInstallationFile) {
  {
    // Each stream is a temporary, so its file is closed at the end of the statement, before the
    // lookups read it.
    std::ofstream("pfade.sys", std::ios::binary) << "C:\\TECHPLOT\\\r\n/home/lab/plots/\r\nmore\r\n";
    std::ofstream("pfade1.sys", std::ios::binary) << "only one line\r\n";
    std::ofstream("pfade2.sys", std::ios::binary) << "first\nlast without an end";
    std::ofstream("pfade3.sys", std::ios::binary) << "first\r\n\r\n";
  }
  EXPECT_EQ(TechplotDirFrom("pfade.sys", "./"), "/home/lab/plots/");
  // A line end with nothing after it does not start a second line.
  EXPECT_EQ(TechplotDirFrom("pfade1.sys", "./"), "./");
  EXPECT_EQ(TechplotDirFrom("pfade2.sys", "./"), "last without an end");
  EXPECT_EQ(TechplotDirFrom("pfade3.sys", "./"), "");  // an empty second line is the directory
  EXPECT_EQ(TechplotDirFrom("missing.sys", "./"), "./");
  // Only a regular file is read; a FIFO or a device would block or never end.
  std::remove("fifo.sys");
  // mkfifo fails if the name exists, so a FIFO from an earlier run has to be removed first.
  ASSERT_EQ(::mkfifo("fifo.sys", 0600), 0);
  EXPECT_EQ(TechplotDirFrom("fifo.sys", "./"), "./");
  EXPECT_EQ(TechplotDirFrom("/dev/zero", "./"), "./");
}

}  // namespace
}  // namespace decayfit
