// The settings commands 1..17, which change the set values of an experiment (`Sollwerte`), and the
// items of the menu "Sollwerte" that show those values. Gas names, flash energy and dwell time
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

// The items of the menu "Sollwerte", one per settings command (the command table gives them):
// the label and the current value.
std::string NameItemText(const SettingsContext& c, GasName which);
std::string ConcentrationItemText(const SettingsContext& c, Concentration which);
std::string SweepsItemText(const SettingsContext& c);
std::string SweepDurationItemText(const SettingsContext& c);
std::string FlashFrequencyItemText(const SettingsContext& c);
std::string CellPressureItemText(const SettingsContext& c);
std::string CellTemperatureItemText(const SettingsContext& c);
std::string SumFlowItemText(const SettingsContext& c);
std::string FlashEnergyItemText(const SettingsContext& c);
std::string LineTemperatureItemText(const SettingsContext& c);
std::string CalcItemText(const PendingValue& calc);  // SollCalc: the value it computed, while pending

// Pieces of those texts, for their tests.
std::string ConcItemText(std::string_view name, float conc, int width);

}  // namespace acquire
