// The screens of the gas mixture: the table of actual values, the vapour pressures of the two
// saturators over temperature, and the Antoine constants. Each is a list of screen lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/gas/gasmix.h"
#include "acquire/shared/measstate.h"

namespace acquire {

// Voltages and physical values of the 13 inputs with the wanted and actual conditions. While
// measState is Complete every line begins with the MR number modulo 100 and a blank.
std::vector<std::string> ActualsLines(const Measured& m, const Mixture& mx, const MixtureContext& c,
                                      int16_t waitSeconds, MeasState measState);
// "Dampfdrücke in mbar und 1e15/cm3" and the pressures and densities from 260 to 350 K.
std::vector<std::string> VapourTableLines(const Antoine& ohq, const Antoine& reakt, const common::DecayRecord& names);
// One line per saturator: A, B, C and the name.
std::vector<std::string> AntoineLines(const Antoine& ohq, const Antoine& reakt);

}  // namespace acquire
