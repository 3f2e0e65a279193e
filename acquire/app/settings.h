// The settings commands 1..17, which change the set values of an experiment (`Sollwerte`), and the
// texts the menu "Sollwerte" shows beside its labels. Gas names, flash energy and dwell time
// live in the current decay record, so every saved decay carries them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "acquire/commands/commands.h"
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

// The settings commands: each asks its arguments through the frame, stores them, and returns
// what the protocol line shows. A batch value that would break the run is refused and the old
// value kept.
enum class GasName : uint8_t { Inert, OHq, Reakt, Scav, Reakt3 };  // Reakt, Scav, Reakt3 ask a mole fraction too
enum class Concentration : uint8_t { OHq, Reakt, Scav, Reakt3 };
CommandOutcome SetGasName(Frame& f, const SettingsContext& c, GasName which);
CommandOutcome SetConcentration(Frame& f, const SettingsContext& c, Concentration which);
CommandOutcome SetSumFlow(Frame& f, const SettingsContext& c);
CommandOutcome SetSweeps(Frame& f, const SettingsContext& c);
CommandOutcome SetFlashFrequency(Frame& f, const SettingsContext& c);
CommandOutcome SetFlashEnergy(Frame& f, const SettingsContext& c);  // a batch file waits for the operator
CommandOutcome SetSweepDuration(Frame& f, const SettingsContext& c);
CommandOutcome SetCellTemperature(Frame& f, const SettingsContext& c);
CommandOutcome SetCellPressure(Frame& f, const SettingsContext& c);
CommandOutcome SetLineTemperature(Frame& f, const SettingsContext& c);

// Text of menu item code (1..18) with the current value.
std::string SettingsItemText(int code, const SettingsContext& c, const PendingValue& calc);

// Pieces of those texts, for their tests.
std::string ConcItemText(std::string_view name, float conc, int width);

}  // namespace acquire
