// The pull-down menu of acquire: the main bar with six entries, their horizontal bars with
// headers, the vertical bars of "Sollwerte", the Alt keys. Item codes are command codes; codes
// 44..49 and 50..53 only open bars.
#pragma once
#include <functional>
#include <string>

#include "kit/menu.h"

namespace acquire {

namespace item {
inline constexpr int16_t Namen = 50, Konzen = 51, McsWerte = 52, Sonstiges = 53;
}

// settingsText(code) gives the texts of the items 1..18, produced each time they are drawn.
void BuildMenu(kit::Menu& m, const std::function<std::string(int)>& settingsText);

}  // namespace acquire
