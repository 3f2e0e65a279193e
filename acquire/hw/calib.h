// The calibration table "calibr.dat": one entry per signal, reached by name.
//
//   acquire::CalibTable t;                         // the 18 names, all other fields zero
//   if (!acquire::LoadCalibrationFile("calibr.dat", t, sink)) return 0;   // sink got the reason
//   float v = acquire::OutputVoltage(t[acquire::Sig::Flow1], 200.0f);
//
// A data line begins with a blank: name in columns 2-12, ad, da and io in five columns each
// ("-" is -1), then offset, gain and linear separated by blanks, one separator character and
// up to 20 characters of remark. Any other line is a comment. FormatCalibLine writes the same
// layout, so a printed line is a valid data line.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace acquire {

// Lines of text for the operator (the screen of the program, a test's list).
using MessageSink = std::function<void(std::string_view line)>;

// The signals, in the order of the printed table.
enum class Sig : uint8_t {
  Traum, TzellPt100, Tbad, TbadSoll, TOHq, TReakt, pZelle1000, pZelle10, pSetze1000, pSetze10,
  pSat, Flow1, Flow2, Flow3, Flow4, Flow5, BlitzN2, Bltrigger
};
inline constexpr int kCalibEntries = 18;
inline constexpr int Index(Sig s) { return static_cast<int>(s); }
inline constexpr Sig FlowSig(int k) { return static_cast<Sig>(Index(Sig::Flow1) + k - 1); }  // k = 1..5

// The entry names as the calibration file writes them.
extern const std::array<const char*, kCalibEntries> kCalibNames;

// Ranges of the wiring fields.
inline constexpr int16_t kAdDirectLast = 14, kAdLast = 30;  // 15..30: external multiplexer
inline constexpr int16_t kDaLast = 11;
inline constexpr int16_t kIoBits = 16, kIoInverted = 1000;  // io from 1000 on: bit io-1000, inverted

struct CalibEntry {
  std::string name;      // up to 11 characters; lower case once loaded
  float gain = 0, offset = 0, linear = 0;  // p = offset + gain*v + linear*v^2
  int16_t ad = 0, da = 0, io = 0;          // -1: none
  std::string bemerkung;  // up to 20 characters
};

class CalibTable {
 public:
  CalibTable();  // the 18 names, every other field zero
  CalibEntry& operator[](Sig s) { return e_[static_cast<std::size_t>(Index(s))]; }
  const CalibEntry& operator[](Sig s) const { return e_[static_cast<std::size_t>(Index(s))]; }
  const std::array<CalibEntry, kCalibEntries>& entries() const { return e_; }
 private:
  std::array<CalibEntry, kCalibEntries> e_;
};

// Physical value of an input at v volts.
float PhysicalValue(const CalibEntry& e, float v);
// Volts that give the physical value x (the relation solved for v; a negative discriminant
// counts as zero). Not finite when the entry cannot produce x (gain and linear zero).
float OutputVoltage(const CalibEntry& e, float x);

// The table heading and one entry in table layout.
std::string CalibHeading();
std::string FormatCalibLine(const CalibEntry& e);

// One data line parsed (first character blank). On failure the reason is set and, when the
// columns could be cut, out holds what was read so the line can be shown in table layout.
struct CalibLine {
  bool ok = false;
  bool fieldsRead = false;  // name and the three integer fields were read
  std::string reason;
  CalibEntry entry;
  int index = -1;  // the matching entry, or -1
};
CalibLine ParseCalibLine(std::string_view line);

// Reads the file into t; false after writing the reason to sink. Every entry must appear once;
// wiring fields outside their ranges, and pSetze, BlitzN2 and Bltrigger without a digital
// line, are refused with a line naming the entry.
bool LoadCalibrationFile(const std::string& path, CalibTable& t, const MessageSink& sink);
// The same from a text already read (tests, the simulated lab).
bool LoadCalibrationText(std::string_view text, CalibTable& t, const MessageSink& sink);

}  // namespace acquire
