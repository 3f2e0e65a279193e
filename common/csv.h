// Tables for analysis tools: CSV as RFC 4180 has it (UTF-8, "," between cells, CR LF after each
// row, a cell in quotes when it holds a comma, a quote or a line end, quotes doubled inside),
// numbers as the shortest text that reads back to the same double, and an empty cell for a value
// that does not exist. A table's columns are listed once, as names with getters, so that every
// reader of the rows (this writer, a binding for scripts) takes the same fields.
//
//   constexpr common::CsvColumn<Row> kColumns[] = {{"p_mbar", [](const Row& r) -> common::CsvCell { return r.p; }}};
//   std::string text = common::CsvHeader(kColumns);
//   common::AppendCsvRow(text, kColumns, row);
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace common {

// Empty (no such value), an integer, a real or a text.
using CsvCell = std::variant<std::monostate, int64_t, double, std::string>;

// A 32-bit value as the double of its shortest decimal text: 100.2f gives 100.2, so that a table
// shows what the decay file holds rather than the float's binary expansion.
double FloatAsDecimal(float f);
// An optional real: empty when absent or not finite.
CsvCell Real(std::optional<long double> v);

// The text of one cell, quoted when needed. Reals that are not finite give an empty cell.
std::string CsvText(const CsvCell& c);

template <class Row>
struct CsvColumn {
  const char* name;  // with its unit: w1_per_s, p_mbar
  CsvCell (*get)(const Row&);
};

// The header row and one row of a table, each with CR LF.
template <class Row>
std::string CsvHeader(std::span<const CsvColumn<Row>> cols) {
  std::string out;
  for (const CsvColumn<Row>& c : cols) {
    if (!out.empty()) out += ',';
    out += CsvText(std::string(c.name));
  }
  return out + "\r\n";
}
template <class Row>
void AppendCsvRow(std::string& out, std::span<const CsvColumn<Row>> cols, const Row& row) {
  bool first = true;
  for (const CsvColumn<Row>& c : cols) {
    if (!first) out += ',';
    first = false;
    out += CsvText(c.get(row));
  }
  out += "\r\n";
}

}  // namespace common
