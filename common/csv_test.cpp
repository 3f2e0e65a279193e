/*
 * Compares cell texts with literals, reads numbers back bit for bit, and builds a small table
 * whose header and rows share one column list.
 */
#include "common/csv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>

namespace common {
namespace {

TEST(Csv, CellTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    CsvCell cell;
    std::string text;
  } cases[] = {
      {CsvCell{}, ""},
      {int64_t{-12}, "-12"},
      {0.1, "0.1"},
      {2e-11, "2e-11"},
      {1.0 / 3.0, "0.3333333333333333"},
      {nan, ""},
      {std::numeric_limits<double>::infinity(), ""},
      {std::string("N2"), "N2"},
      {std::string("a,b"), "\"a,b\""},
      {std::string("say \"hi\""), "\"say \"\"hi\"\"\""},
      {std::string("two\r\nlines"), "\"two\r\nlines\""},
      {std::string("Ölbad 3°"), "Ölbad 3°"},
      {std::string(""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvText(c.cell), c.text) << c.text;
}

TEST(Csv, NumbersReadBackToTheSameDouble) {
  for (double d : {1e-300, 6.02214076e23, 123456.789, -0.000123, 4.0e-11, 299.15}) {
    // Exact equality is intended, since the shortest text must restore the very same double;
    // strtod parses it independently of the charconv code.
    EXPECT_EQ(std::strtod(CsvText(d).c_str(), nullptr), d);
  }
  // Floats as their shortest decimal, the value the decay file's text stands for.
  EXPECT_EQ(FloatAsDecimal(100.2f), 100.2);
  // to_chars takes the shorter notation: 2.5e+14 has 7 characters against 15 in fixed form, and
  // 3.3e-05 beats 0.000033 by one.
  EXPECT_EQ(CsvText(FloatAsDecimal(2.5e14f)), "2.5e+14");
  EXPECT_EQ(CsvText(FloatAsDecimal(3.3e-5f)), "3.3e-05");
  EXPECT_EQ(CsvText(Real(std::nullopt)), "");
  EXPECT_EQ(CsvText(Real(1.5L)), "1.5");
}

struct Row {
  int n;
  const char* name;
};

TEST(Csv, HeaderAndRowsFromOneColumnList) {
  constexpr std::array<CsvColumn<Row>, 2> cols = {{
      {"n", [](const Row& r) -> CsvCell { return int64_t{r.n}; }},
      {"name, with comma", [](const Row& r) -> CsvCell { return std::string(r.name); }},
  }};
  // Row is named because a std::array argument can't deduce the span parameter's type; once it is
  // given, the array converts.
  std::string text = CsvHeader<Row>(cols);
  AppendCsvRow<Row>(text, cols, Row{1, "x"});
  AppendCsvRow<Row>(text, cols, Row{2, "y\"z"});
  EXPECT_EQ(text, "n,\"name, with comma\"\r\n1,x\r\n2,\"y\"\"z\"\r\n");
}

}  // namespace
}  // namespace common
