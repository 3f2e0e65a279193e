// The settings commands 1..17, which change the set values of an experiment (`Sollwerte`), and the
// texts the menu "Sollwerte" shows beside its labels. Gas names, flash energy and dwell time
// live in the current decay record, so every saved decay carries them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "acquire/shared/sollwerte.h"
#include "common/decfile.h"

namespace acquire {

class Frame;
struct PendingValue;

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
