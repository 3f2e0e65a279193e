/*
 * Checks the wildcard match by a table and drives selectFile with scripted keys on a small
 * directory tree that is rebuilt for each fixture test. Results are read from the returned status
 * and path, and from the screen text kept in waits.
 */
#include "kit/filepick.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/session.h"

namespace kit {
namespace {
namespace fs = std::filesystem;

struct FileSelTest : ::testing::Test {
  void SetUp() override {
    // Removes what an earlier run left, so the listing holds just the names made here.
    fs::remove_all("fsel");
    fs::create_directories("fsel/sub");
    for (const char* f : {"fsel/b.dec", "fsel/A.DEC", "fsel/c.txt", "fsel/sub/deep.Dec"}) std::ofstream(f) << "x";
  }
};

TEST(Wildcard, CaseInsensitiveStarAndQuestionMark) {
  struct Case { const char* pattern; const char* name; bool match; };
  // The empty name passes "*" because leftover stars are skipped once the name ends;
  // "run1.dec.bak" fails because the pattern must cover the whole name.
  const Case cases[] = {{"*.DEC", "run1.dec", true}, {"*.DEC", "run1.dec.bak", false}, {"*.dec", "X.DEC", true},
                        {"r?n*.dec", "run7.dec", true}, {"*", "", true}, {"*.dec", "dec", false},
                        {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false}};
  for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FileSelTest, ListsDirectoriesThenMatchingFilesInColumns) {
  Session s(": <Enter>\n");
  FileSelResult r = selectFile(s.screen, s.keys(), "fsel/*.DEC");
  EXPECT_EQ(r.status, FileSelStatus::Chosen);
  EXPECT_EQ(r.path, "fsel/A.DEC");  // the list starts on the first file
  // Row 5 inside the window from column 3: "..", "sub/", then the files, 19 columns each.
  const std::string& shown = s.waits.back();
  size_t row5 = 0;
  // Four line breaks further on, row5 is the offset where the fifth screen row starts.
  for (int i = 0; i < 4; ++i) row5 = shown.find('\n', row5) + 1;
  std::string line = shown.substr(row5, shown.find('\n', row5) - row5);
  EXPECT_NE(line.find(" ../"), std::string::npos);
  EXPECT_NE(line.find(" sub/"), std::string::npos);
  EXPECT_NE(line.find(" A.DEC"), std::string::npos);
  EXPECT_NE(line.find(" b.dec"), std::string::npos);
  EXPECT_EQ(line.find("c.txt"), std::string::npos);
}

TEST_F(FileSelTest, EnteringASubdirectoryListsIt) {
  // The list starts on A.DEC, item 3. Left goes to sub/, item 2, the first Enter opens it, and the
  // second takes deep.Dec.
  Session s(": <Left> <Enter> <Enter>\n");
  FileSelResult r = selectFile(s.screen, s.keys(), "fsel/*.DEC");
  EXPECT_EQ(r.status, FileSelStatus::Chosen);
  EXPECT_EQ(r.path, "fsel/sub/deep.Dec");
}

TEST_F(FileSelTest, CancelAndErrors) {
  Session s(": <Esc>\n");
  EXPECT_EQ(selectFile(s.screen, s.keys(), "fsel/*.DEC").status, FileSelStatus::Cancelled);
  // Returns before a list is shown, so it needs no key after the single Esc.
  EXPECT_EQ(selectFile(s.screen, s.keys(), "nosuchdir/*.DEC").status, FileSelStatus::Error);
  s.screen.failSaves = true;
  EXPECT_EQ(selectFile(s.screen, s.keys(), "fsel/*.DEC").status, FileSelStatus::Error);
}

}  // namespace
}  // namespace kit
