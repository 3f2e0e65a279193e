/*
 * Checks time pictures and file name edits against fixed results, including an hour too large for
 * two digits and names without an extension.
 */
#include "kit/helpers.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(Helpers, TimeAndDatePictures) {
  DateTime t{2026, 3, 5, 9, 7, 4, 0};
  EXPECT_EQ(timePicture(t, "HH:mm:ss"), "09:07:04");
  EXPECT_EQ(timePicture(t, "DD/mm/yyyy"), " 5/03/2026");
  t.day = 17;
  t.hour = 123;  // two digits at most
  EXPECT_EQ(timePicture(t, "dd.mm.yy HH"), "17.03.26 23");
}

TEST(Helpers, FileNames) {
  struct Case { const char* name; const char* stripped; };
  // "dir.x/a" has its point in the directory, and "a.b.dec" loses just the last part.
  const Case cases[] = {{"a.dec", "a."}, {"a", "a."}, {"dir.x/a", "dir.x/a."}, {"d/s/a.b.dec", "d/s/a.b."}, {"/a.dec", "/a."}};
  for (const Case& c : cases) EXPECT_EQ(stripExtension(c.name), c.stripped) << c.name;
  EXPECT_EQ(addSlash("dir"), "dir/");
  EXPECT_EQ(addSlash("dir/"), "dir/");
  EXPECT_EQ(addSlash(""), "");
}

}  // namespace
}  // namespace kit
