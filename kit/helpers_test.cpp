/*
 * Compares the picture, hexadecimal and file name helpers with fixed expected strings; the file
 * name cases share one table, so each name runs through five functions that must agree on where
 * directory and extension begin.
 */
#include "kit/helpers.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(Helpers, DateAndTimePictures) {
  DateTime t{2026, 3, 5, 9, 7, 4, 0};
  EXPECT_EQ(datePicture(t, "DD/mm/yyyy"), " 5/03/2026");
  EXPECT_EQ(timePicture(t, "HH:mm:ss"), "09:07:04");
  t.day = 17;
  EXPECT_EQ(datePicture(t, "DD/mm/yyyy"), "17/03/2026");
}

TEST(Helpers, Hex) {
  EXPECT_EQ(hexByte(0), "00");
  EXPECT_EQ(hexByte(0x0F), "0F");
  EXPECT_EQ(hexByte(0xAB), "AB");
  EXPECT_EQ(hexWord(0x12CD), "12CD");
}

TEST(Helpers, FileNames) {
  struct Case { const char* name; const char* forced; const char* defaulted; const char* stripped; const char* dir; const char* file; };
  // The point in "dir.x/a" belongs to the directory, so "a" counts as having no extension. In
  // "a.b.dec" only the last point separates one. A file directly under the root keeps "/" as its
  // path instead of an empty string.
  const Case cases[] = {
      {"a.dec", "a.upd", "a.dec", "a.", "", "a.dec"},
      {"a", "a.upd", "a.upd", "a.", "", "a"},
      {"dir.x/a", "dir.x/a.upd", "dir.x/a.upd", "dir.x/a.", "dir.x", "a"},
      {"d/s/a.b.dec", "d/s/a.b.upd", "d/s/a.b.dec", "d/s/a.b.", "d/s", "a.b.dec"},
      {"/a.dec", "/a.upd", "/a.dec", "/a.", "/", "a.dec"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forceExtension(c.name, "upd"), c.forced) << c.name;
    EXPECT_EQ(defaultExtension(c.name, "upd"), c.defaulted) << c.name;
    EXPECT_EQ(stripExtension(c.name), c.stripped) << c.name;
    EXPECT_EQ(justPathName(c.name), c.dir) << c.name;
    EXPECT_EQ(justFileName(c.name), c.file) << c.name;
  }
  EXPECT_EQ(justExtension("x/a.DEC"), "DEC");
  EXPECT_EQ(addSlash("dir"), "dir/");
}

}  // namespace
}  // namespace kit
