// The colours of multifit's screens by role, as CGA attributes (background * 16 + foreground);
// the main menu takes the kit's defaults.
//   kit::PickList p(screen, keys, kCurveListRect, multifit::colours::kCurveList);
#pragma once
#include <cstdint>

#include "kit/picklist.h"

namespace multifit::colours {

// The curve list on blue: grey on blue, the chosen curve blue on grey, curves that cannot be
// chosen light blue (the alternates, green, are not used).
inline constexpr kit::ColorSet kCurveList{.normal = 0x17, .frame = 0x17, .header = 0x17, .selected = 0x71,
                                          .altNormal = 0x1A, .altSelected = 0x7A, .unselectable = 0x19};
inline constexpr uint8_t kBoundsLine = 0x0F;  // white: the overview's bounds on the text screen's last row

}  // namespace multifit::colours
