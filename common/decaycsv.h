// The columns of a decay's identifier and conditions in the result tables of the fit programs,
// for any row type with a member `rec` (common::DecayRecord); Concat joins column lists.
//
//   constexpr auto kColumns = common::Concat(first, common::DecayColumns<Row>(), last);
#pragma once
#include <array>
#include <cstddef>

#include "common/csv.h"
#include "common/decfile.h"

namespace common {

// Joins arrays of one default-constructible element type; the lengths add up in the return type,
// so lists of 2, 17 and 3 columns give 22.
template <class T, std::size_t... N>
constexpr std::array<T, (N + ...)> Concat(const std::array<T, N>&... parts) {
  std::array<T, (N + ...)> out{};
  // The fold runs the lambda for the parts from left to right and i carries on between them: after
  // a first list of 2, the next starts at out[2].
  std::size_t i = 0;
  ((
       [&] {
         for (const T& x : parts) out[i++] = x;
       }()),
   ...);
  return out;
}

// The 17 has to match the list: a further entry would not compile, while a missing one would leave
// a last column with a null name and getter, which CsvHeader and AppendCsvRow would use.
template <class Row>
constexpr std::array<CsvColumn<Row>, 17> DecayColumns() {
  using C = CsvCell;
  // Floats pass through FloatAsDecimal because a bare float would also compile, and 298.2f would
  // then show as 298.20001220703125.
  return {{
      {"disk", [](const Row& r) -> C { return int64_t{r.rec.diskNr}; }},
      {"MR", [](const Row& r) -> C { return int64_t{r.rec.mrNr}; }},
      {"p_mbar", [](const Row& r) -> C { return FloatAsDecimal(r.rec.pZelle); }},
      {"T_K", [](const Row& r) -> C { return FloatAsDecimal(r.rec.TZelle); }},
      {"gasInert", [](const Row& r) -> C { return r.rec.nameInert; }},
      {"cInert_per_cm3", [](const Row& r) -> C { return FloatAsDecimal(r.rec.cInert); }},
      {"gasOHq", [](const Row& r) -> C { return r.rec.nameOHq; }},
      {"cOHq_per_cm3", [](const Row& r) -> C { return FloatAsDecimal(r.rec.cOHq); }},
      {"gasReakt", [](const Row& r) -> C { return r.rec.nameReakt; }},
      {"cReakt_per_cm3", [](const Row& r) -> C { return FloatAsDecimal(r.rec.cReakt); }},
      {"gasScav", [](const Row& r) -> C { return r.rec.nameScav; }},
      {"cScav_per_cm3", [](const Row& r) -> C { return FloatAsDecimal(r.rec.cScav); }},
      {"gasReakt3", [](const Row& r) -> C { return r.rec.nameReakt3; }},
      {"cReakt3_per_cm3", [](const Row& r) -> C { return FloatAsDecimal(r.rec.cReakt3); }},
      {"sweeps", [](const Row& r) -> C { return int64_t{r.rec.sweeps}; }},
      {"dwell_s", [](const Row& r) -> C { return FloatAsDecimal(r.rec.dwellTime); }},
      {"bgRate_counts_per_s", [](const Row& r) -> C { return FloatAsDecimal(r.rec.bgRate); }},
  }};
}

}  // namespace common
