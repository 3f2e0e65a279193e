#include "common/textscan.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace common {
namespace {

constexpr std::size_t kReadBuffer = 1 << 18;  // the reader's buffer size

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct NumberCase {
  const char* text;
  double value;       // when error is empty
  const char* error;  // "" when the text reads
};

// Whole numbers of every digit count (read eight bytes at a time), and the texts beside them
// that the full reader takes.
TEST(TextScan, NumbersOfEveryLengthAndTheirNeighbours) {
  const NumberCase cases[] = {
      {"7", 7, ""},
      {"-12", -12, ""},
      {"1234567", 1234567, ""},
      {"12345678", 12345678, ""},
      {"-123456789", -123456789, ""},
      {"123456789012345", 123456789012345.0, ""},
      {"1234567890123456", 1234567890123456.0, ""},
      {"00000012", 12, ""},
      {"+5", 5, ""},
      {"5.", 5, ""},
      {"2.5", 2.5, ""},
      {"1.5E15", 1.5e15, ""},
      {"-2.400E18", -2.4e18, ""},
      {"12x", 0, "Zeile 1: keine Zahl: 12x"},
      {"-", 0, "Zeile 1: keine Zahl: -"},
      {"4e39", 0, "Zeile 1: Zahl zu gross: 4e39"},
  };
  for (const char* after : {" ", "\r\n", "\n", "\r", ""}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " then code " + (*after ? std::to_string(after[0]) : "none"));
      // A number in front fills the buffer; text behind lets whole numbers be read eight bytes
      // at a time.
      Write("n.txt", std::string("0  ") + c.text + after + (*after ? "         99" : ""));
      TextScan in;
      ASSERT_TRUE(in.Open("n.txt"));
      double v = -1;
      ASSERT_TRUE(in.Real(v));
      EXPECT_EQ(in.Real(v), *c.error == '\0');
      EXPECT_EQ(in.error(), c.error);
      if (*c.error == '\0') {
        EXPECT_EQ(v, c.value);
      }
    }
  }
  Write("z.txt", " -0 1");
  TextScan in;
  ASSERT_TRUE(in.Open("z.txt"));
  double v[2] = {};
  ASSERT_TRUE(in.Reals(v, 2));
  EXPECT_TRUE(v[0] == 0 && std::signbit(v[0]));
  EXPECT_EQ(v[1], 1);
}

// Numbers and line ends that straddle the end of the read buffer, at every offset: the same
// values, the same line count, and a too long number still found.
TEST(TextScan, NumbersAndLineEndsAcrossTheReadBuffer) {
  const std::string tail = "12345\r\n-678 1.5E15\r\r\n\n 9.25 " + std::string(71, '1') + "2";
  for (std::size_t back = 0; back <= tail.size(); ++back) {
    SCOPED_TRACE("tail starts " + std::to_string(back) + " bytes before the buffer end");
    Write("b.txt", std::string(kReadBuffer - back, ' ') + tail);
    TextScan in;
    ASSERT_TRUE(in.Open("b.txt"));
    double v[4] = {};
    ASSERT_TRUE(in.Reals(v, 4)) << in.error();
    EXPECT_EQ(v[0], 12345);
    EXPECT_EQ(v[1], -678);
    EXPECT_EQ(v[2], 1.5e15);
    EXPECT_EQ(v[3], 9.25);
    EXPECT_EQ(in.line(), 5);
    double x = 0;
    EXPECT_FALSE(in.Real(x));
    EXPECT_EQ(in.error(), "Zeile 5: Zahl zu lang");
  }
}

}  // namespace
}  // namespace common
