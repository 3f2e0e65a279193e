/*
 * Checks the number texts, list and name helpers and file readers against tables of exact expected
 * results. The number cases sit close to the points where a different branch or rounding takes
 * over, so a small change in the arithmetic shows up as a changed digit. The file tests create
 * real files, links and a FIFO in the current directory, each test under its own name prefix, and
 * compare status, reason and content.
 */
#include "common/format.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace common {
namespace {

struct FveCase {
  long double value, error;
  const char* text;
};

TEST(FormatValueError, ExamplesAndEdges) {
  // Traced for 1.2345 and 0.056: log10 of the error less 1.07 is about -2.32, so the last digit
  // stands at 10^-2; the value prints as 1.23 and the error as 5.6 rounded to 6. With error 0 the
  // resolution comes from a hundredth of the value: 2 gives 0.02, hence 10^-3 and "2.000".
  const FveCase cases[] = {
      {1.2345L, 0.056L, "  1.23(6)"},
      {2.718L, 0.015L, "  2.718(15)"},
      {123456, 0, "  1.235E5"},
      {0.5L, 0, "  0.500"},
      {2, 0, "  2.000"},
      {133, 0, "  133.0"},
      {10000, 0, "  10000"},
      {98765, 0, "  98800"},
      {1.5E15L, 0, "  1.500E15"},
      {0.005L, 0, "  5.00E-3"},
      {0, 0, "   0 "},
      {0, 0.5L, "  0.0(5)"},
      // just below and at the exponent-form limits
      {99999, 0, "  100000"},
      {100000, 0, "  1.000E5"},
      {0.01L, 0, "  0.01000"},
      {0.00999L, 0, "  0.999E-2"},
      // negative values and errors in the exponent form
      {-2, 0, "  -2.000"},
      {-123456, 0, "  -1.235E5"},
      {1.5E15L, 2E13L, "  1.500(20)E15"},
      // a negative error sets the resolution but writes no digits
      {0.0123456L, -0.00001L, "  0.012346"},
      {14.5L, -1, "  14.5"},
      {1.2345L, -0.001L, "  1.2345"},
      // error larger than the value: the error sets the last digit
      {1.2L, 56, "   1(56)"},
      // step 6 rounds value / 10^r to even: 98650 -> 986.5 -> 986
      {98650, 0, "  98600"},
      {98750, 0, "  98800"},
      // either side of the points where the exponent (10^(k+0.99)) and the last digit
      // (10^(k+0.57)) step, near and far from 1
      {977237, 0, "  9.77E5"},
      {977238, 0, "  0.977E6"},
      {9.772e-5L, 0, "  9.77E-5"},
      {9.773e-5L, 0, "  0.977E-4"},
      {100, 3.715L, "  100.0(37)"},
      {100, 3.716L, "  100(4)"},
      {4.5e60L, 0, "  4.50E60"},
      {1e61L, 0, "  1.000E61"},
      {1.5e-70L, 0, "  1.500E-70"},
      {-2.5e65L, 3e63L, "  -2.500(30)E65"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatValueError(c.value, c.error), c.text) << "value " << static_cast<double>(c.value) << " error "
                                                          << static_cast<double>(c.error);
  }
}

TEST(FormatValueError, NonFiniteAndExtremeValuesGiveBoundedText) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  // The non-finite branch prints value + error, so a NaN or an infinity in either one shows
  // through; 1 with a NaN error gives NaN.
  EXPECT_EQ(FormatValueError(nan, 0), "  NaN");
  EXPECT_EQ(FormatValueError(inf, 0), "  Inf");
  EXPECT_EQ(FormatValueError(1, nan), "  NaN");
  // 1e4000 and 1e-4000 need the range of long double and lie beyond the 10^±60 span of the bounds
  // table, so their exponents come from log10 directly.
  for (long double v : {1e4000L, 1e-4000L, -3.4e38L, 1e-45L}) {
    auto s = FormatValueError(v, 0);
    EXPECT_LE(s.size(), 80u);
    EXPECT_EQ(s.substr(0, 2), "  ");
  }
  // The exponent is 10 and the error's last digit stands at 10^-301, which asks for 311 decimals.
  // AppendReal clamps that to 80, and the finished text is then cut to 80 characters.
  EXPECT_LE(FormatValueError(1e10L, 1e-300L).size(), 80u);
}

struct RealCase {
  long double x;
  int width, decimals;
  const char* text;
};

TEST(FormatReal, FixedPointWidthAndDecimals) {
  // Three paths meet here. With no decimals and below 1e18 the value is rounded as an integer,
  // which also turns -0.4 into a plain 0. Otherwise the scaled value is split into whole and
  // fraction. A fraction too near one half, or a value too large, goes to ExactDigits: 0.0625 at
  // three decimals scales to 62.5, a tie, and its digits 0062 followed by a 5 round up to 0063,
  // printed as 0.063.
  const RealCase cases[] = {
      {2.5L, 5, 0, "    3"},      // ties away from zero
      {-2.5L, 5, 0, "   -3"},
      {0.4L, 5, 0, "    0"},
      {-0.4L, 5, 0, "    0"},     // no "-0"
      {298.25L, 7, 1, "  298.3"},  // exact binary tie
      {0.125L, 7, 3, "  0.125"},
      {0.0625L, 7, 3, "  0.063"},
      {10.0L, 7, 2, "  10.00"},
      {14.5L, 7, 3, " 14.500"},
      {123456789, 4, 0, "123456789"},  // longer than the width: written whole
      {-0.25L, 1, 1, "-0.3"},
      {0.001L, 1, 3, "0.001"},
      {9.9996L, 1, 3, "10.000"},
      {1e20L, 1, 0, "100000000000000000000"},
      {2.5e15L, 1, 0, "2500000000000000"},
      {0.5L, 1, 0, "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatReal(c.x, c.width, c.decimals), c.text)
        << static_cast<double>(c.x) << ":" << c.width << ":" << c.decimals;
  }
}

TEST(IntToText, Plain) {
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(123), "123");
  // The lowest int16_t has no positive counterpart in that type, so a conversion that negated it
  // in 16 bits would fail here.
  EXPECT_EQ(IntToText(-32768), "-32768");
}

TEST(SplitList, KeepsEmptyItemsAndATrailingOne) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitList(""), V{});
  EXPECT_EQ(SplitList("a"), V{"a"});
  EXPECT_EQ(SplitList("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitList("a,"), (V{"a", ""}));
  // getline reports no item after a final comma, so SplitList adds it separately: here the loop
  // yields one empty item and that extra step the other.
  EXPECT_EQ(SplitList(","), (V{"", ""}));
}

TEST(WithExtension, ReplacedOrAdded) {
  EXPECT_EQ(WithExtension("phe_o2.dec", "dmp"), "phe_o2.dmp");
  EXPECT_EQ(WithExtension("run", "dmp"), "run.dmp");
  // The only dot lies before the last slash and belongs to the folder, so the extension is added
  // rather than replaced.
  EXPECT_EQ(WithExtension("a.b/run", "dmp"), "a.b/run.dmp");
  // A dot in first place counts as the start of an extension too, which leaves nothing in front of
  // it.
  EXPECT_EQ(WithExtension(".dec", "dmp"), ".dmp");
  EXPECT_EQ(WithExtension("dir.x/run.dec", "eft"), "dir.x/run.eft");
}

TEST(FileExists, RegularFilesOnly) {
  namespace fs = std::filesystem;
  fs::create_directories("fe_dir");
  std::ofstream("fe_file.txt") << "x";
  EXPECT_TRUE(FileExists("fe_file.txt"));
  EXPECT_FALSE(FileExists("fe_missing.txt"));
  // A folder can be opened read-only, so it is the file type from fstat that refuses it, not a
  // failed open.
  EXPECT_FALSE(FileExists("fe_dir"));
  EXPECT_FALSE(FileExists(""));
  // A failed test leaves nothing pending: the next file operation works.
  std::FILE* f = std::fopen("fe_file.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
}

// Settings and batch files: a FIFO, a device or a folder is refused at once (reading one would
// wait for a writer or never end), "not found" only for a file that does not exist.
// One file under two names: through links, or a place where no file is yet.
TEST(SameFile, ByFileOrByPlace) {
  namespace fs = std::filesystem;
  // Links left by an earlier run would make create_symlink and create_hard_link throw.
  fs::remove_all("same");
  fs::create_directories("same/d");
  std::ofstream("same/a") << "x";
  std::ofstream("same/b") << "x";
  // A symlink's relative target is resolved from the link's own folder, so "a" means same/a; the
  // hard link below takes paths from the current directory.
  fs::create_symlink("a", "same/la");
  fs::create_hard_link("same/a", "same/ha");
  // same/a and same/b hold the same byte yet differ, because existing files are compared by device
  // and inode. For two absent names the resolved paths decide: same/d/../new becomes same/new, and
  // gone/x works even though its folder is absent.
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"same/a", "same/a", true},       {"same/a", "same/la", true},     {"same/a", "same/ha", true},
      {"same/a", "same/b", false},      {"same/a", "same/new", false},   {"same/new", "./same/new", true},
      {"same/d/../new", "same/new", true}, {"same/new", "same/other", false}, {"same/none/x", "same/none/x", true},
      {"gone/x", "./gone/x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(ReadRegularFile, ReadsRegularFilesAndRefusesEverythingElseAtOnce) {
  namespace fs = std::filesystem;
  // Binary mode on writing, and the carriage return and 0x1A must come back untouched: the reader
  // translates no line ends and stops at no special byte.
  std::ofstream("rr_file.txt", std::ios::binary) << "a\r\nb\x1a";
  fs::create_symlink("rr_file.txt", "rr_link");
  // No one writes to this FIFO, so a plain read-only open would block the test; O_NONBLOCK lets
  // the open return and the type check then refuses it.
  ASSERT_EQ(::mkfifo("rr_fifo", 0600), 0);
  fs::create_symlink("/dev/zero", "rr_zero");
  fs::create_directories("rr_dir");
  // Opening follows the link to a name that does not exist and fails with ENOENT, so a dangling
  // link counts as missing.
  fs::create_symlink("rr_nowhere", "rr_dangling");
  struct Case {
    const char* name;
    ReadStatus status;
    const char* why;
  };
  for (const Case c : {Case{"rr_file.txt", ReadStatus::ok, ""}, Case{"rr_link", ReadStatus::ok, ""},
                       Case{"rr_fifo", ReadStatus::notRegular, "not a regular file"},
                       Case{"rr_zero", ReadStatus::notRegular, "not a regular file"},
                       Case{"rr_dir", ReadStatus::notRegular, "not a regular file"},
                       Case{"rr_missing", ReadStatus::missing, "not found"},
                       Case{"rr_dangling", ReadStatus::missing, "not found"}}) {
    SCOPED_TRACE(c.name);
    // Starting from "old" shows that a refusal clears text instead of leaving earlier content; why
    // starts empty because success does not write to it.
    std::string text = "old", why;
    EXPECT_EQ(ReadRegularFile(c.name, text, &why), c.status) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(text, c.status == ReadStatus::ok ? "a\r\nb\x1a" : "") << c.name;
    EXPECT_EQ(ProbeRegularFile(c.name), c.status) << c.name;
  }
  // The read buffer holds 65536 bytes, so this content needs at least four reads and checks that
  // the pieces are appended in order.
  const std::string big(200000, 'x');  // more than one read
  std::ofstream("rr_big", std::ios::binary) << big;
  std::string text;
  EXPECT_EQ(ReadRegularFile("rr_big", text), ReadStatus::ok);
  EXPECT_EQ(text, big);
}

// A size limit refuses a larger file before reading it: an 8 GB settings file (sparse here)
// is a message, not a program that fills its memory.
TEST(ReadRegularFile, SizeLimit) {
  std::ofstream("rl_small", std::ios::binary) << std::string(4096, 'x');
  {
    std::ofstream("rl_huge", std::ios::binary);
  }
  // truncate extends the empty file without writing data. The LL suffix is needed because 8 << 30
  // does not fit in a 32-bit int.
  ASSERT_EQ(::truncate("rl_huge", 8LL << 30), 0);
  std::string text, why;
  // The limit is inclusive: 4096 bytes pass a limit of 4096, and a limit of 4095 refuses them.
  EXPECT_EQ(ReadRegularFile("rl_small", text, &why, 4096), ReadStatus::ok);
  EXPECT_EQ(text.size(), 4096u);
  EXPECT_EQ(ReadRegularFile("rl_small", text, &why, 4095), ReadStatus::failed);
  EXPECT_EQ(why, "more than 4095 bytes");
  EXPECT_EQ(text, "");
  EXPECT_EQ(ReadRegularFile("rl_huge", text, &why, 4096), ReadStatus::failed);
  EXPECT_EQ(why, "more than 4096 bytes");
  // The open fails before any size is looked at, so a missing file stays missing whatever the
  // limit.
  EXPECT_EQ(ReadRegularFile("rl_missing", text, &why, 4096), ReadStatus::missing);
}

// Columns: the fixed form, also a little wider than the column; a value of absurd size in the
// exponent form.
TEST(ColumnReal, FixedUnlessFarTooWide) {
  struct Case {
    long double x;
    int width, decimals;
    const char* text;
  };
  // The fixed form gives way only when longer than twice the width. At width 4, 12345678 has
  // exactly 8 characters and stays, while 123456789 has 9 and switches. The exponent form then
  // drops decimals from width down to 1 until it fits; "1.2E8" is still 5 wide but keeps its one
  // decimal. At width 9, 3.25e24 fits with four decimals.
  for (const Case& c : {Case{2.5L, 6, 2, "  2.50"}, Case{613.524L, 5, 2, "613.52"}, Case{1234.5L, 6, 2, "1234.50"},
                        Case{123456.0L, 6, 2, "123456.00"}, Case{1e24L, 6, 2, "1.0E24"}, Case{-1e24L, 6, 2, "-1.0E24"},
                        Case{3.25e24L, 9, 2, "3.2500E24"}, Case{-2.5e-3L, 6, 2, "  0.00"}, Case{110709, 6, 0, "110709"},
                        Case{12345678, 4, 0, "12345678"}, Case{123456789, 4, 0, "1.2E8"}, Case{7e-5L, 5, 2, " 0.00"}}) {
    EXPECT_EQ(ColumnReal(c.x, c.width, c.decimals), c.text) << static_cast<double>(c.x);
  }
}

TEST(SameFile, OtherNamesAndLinksOfOneFile) {
  namespace fs = std::filesystem;
  fs::remove_all("sf");
  fs::create_directories("sf");
  std::ofstream("sf/a.dec") << "a";
  std::ofstream("sf/b.dec") << "b";
  fs::create_symlink("a.dec", "sf/link.dec");
  fs::create_hard_link("sf/a.dec", "sf/hard.dec");
  struct Case {
    const char *x, *y;
    bool same;
  };
  // In the last pair just one of the files exists, which settles the answer as false before any
  // paths are compared.
  for (const Case& c : {Case{"sf/a.dec", "sf/a.dec", true}, Case{"sf/a.dec", "sf/./a.dec", true},
                        Case{"sf/a.dec", "sf/link.dec", true}, Case{"sf/hard.dec", "sf/a.dec", true},
                        Case{"sf/a.dec", "sf/b.dec", false}, Case{"sf/new.dmp", "sf/new.dmp", true},
                        Case{"sf/new.dmp", "sf/other.dmp", false}, Case{"sf/new.dmp", "sf/a.dec", false}}) {
    EXPECT_EQ(SameFile(c.x, c.y), c.same) << c.x << " " << c.y;
  }
}

TEST(Trim, BlanksAtTheEndsOnly) {
  // For blanks alone the search finds no start, and both functions return an empty text at once;
  // substr from npos would throw.
  struct Case { const char* text; const char* both; const char* left; } cases[] = {
      {"", "", ""}, {"   ", "", ""}, {"a", "a", "a"}, {"  1.5E3 ", "1.5E3", "1.5E3 "}, {" a b ", "a b", "a b "},
      {"\ta\t", "\ta\t", "\ta\t"},  // blanks only, no tabs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(Trim(c.text), c.both);
    EXPECT_EQ(TrimLeft(c.text), c.left);
  }
}

TEST(ToReal, TheWholeTextAsAFiniteReal) {
  // strtold skips leading blanks but stops at the first character it cannot use, and ToReal
  // demands that this be the end of the text. So "4 " and "2,5" fail, and "1e" fails because only
  // the 1 is consumed. "1e5000" is consumed whole but overflows to infinity, which the finite test
  // refuses along with "inf" and "nan".
  struct Case { const char* text; std::optional<long double> want; } cases[] = {
      {"2.5", 2.5L}, {"-3e2", -300.0L}, {".5", 0.5L}, {"5.", 5.0L}, {"+7", 7.0L}, {" 4", 4.0L}, {"0x10", 16.0L},
      {"1e4000", 1e4000L},  // beyond a double, within a long double
      {"", std::nullopt}, {" ", std::nullopt}, {"4 ", std::nullopt}, {"2,5", std::nullopt}, {"1e", std::nullopt},
      {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e5000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ToReal(c.text), c.want);
    long double l = -1;
    EXPECT_EQ(ToReal(c.text, l), c.want.has_value());
    EXPECT_EQ(l, c.want.value_or(-1));  // set only on success
  }
  float f = -1;
  // The bound itself passes, since only magnitudes greater than 3.4e38 are refused.
  EXPECT_TRUE(ToReal("3.4e38", f));
  EXPECT_FLOAT_EQ(f, 3.4e38f);
  // Reset so that the final check proves both refusals left f alone.
  f = -1;
  EXPECT_FALSE(ToReal("3.5e38", f));  // no float holds it
  EXPECT_FALSE(ToReal("1e4000", f));
  EXPECT_EQ(f, -1);
}

TEST(FieldReal, TypedTextOrZero) {
  EXPECT_EQ(FieldReal("  2.5  ", false), 2.5L);
  // Without decimalComma the number ends at the comma, and the text left over makes the whole
  // field 0, not 2.
  EXPECT_EQ(FieldReal("2,5", false), 0.0L);
  EXPECT_EQ(FieldReal(" 2,5 ", true), 2.5L);
  EXPECT_EQ(FieldReal("1,5e3", true), 1500.0L);
  EXPECT_EQ(FieldReal("", true), 0.0L);
  EXPECT_EQ(FieldReal("  x ", true), 0.0L);
  // Both commas become points, and "2.5.1" has text left after 2.5, so the field counts as no
  // number.
  EXPECT_EQ(FieldReal("2,5,1", true), 0.0L);
}

}  // namespace
}  // namespace common
