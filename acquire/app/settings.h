// The settings of an experiment (`Sollwerte`), the commands 1..17 that change them, and the
// texts the menu "Sollwerte" shows beside its labels. Gas names, flash energy and dwell time
// live in the current decay record, so every saved decay carries them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/decfile.h"

namespace acquire {

class Frame;
struct PendingValue;

struct Sollwerte {
  float xReakt = 0, xScav = 0, xReakt3 = 0;  // mole fractions of the supplies
  float sollSumFlow = 1300;                  // sccm
  float sollcOHq = 2000, sollcReakt = 0, sollcScav = 0, sollcReakt3 = 0;  // molecules/cm^3
  int16_t sollSweeps = 20;
  float sollBlFrequ = 0.25f;  // 1/s
  float sollTzelle = 300;     // K
  float sollpZelle = 133;     // mbar
  float sollTrohr = 0;        // K, supply line
};

// What a settings command works on.
struct SettingsContext {
  Sollwerte& soll;
  common::DecayRecord& rec;
  int16_t rawChannels;
};

// Runs settings command code (1..17): asks its arguments through the frame, stores them, and
// leaves cmdArg, errMsg and statusMsg for the protocol line. Other codes do nothing.
void RunSettingsCommand(uint8_t code, Frame& f, const SettingsContext& c);

// Text of menu item code (1..18) with the current value.
std::string SettingsItemText(int code, const SettingsContext& c, const PendingValue& calc);

// Pieces of those texts, for their tests.
std::string ConcItemText(std::string_view name, float conc, int width);

}  // namespace acquire
