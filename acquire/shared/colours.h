// The colours of acquire's screens by role, as CGA attributes (background * 16 + foreground).
//   screen.textAttr = acquire::colours::kText;
#pragma once
#include <cstdint>

#include "kit/window.h"

namespace acquire::colours {

inline constexpr uint8_t kText = 0x07;    // light grey on black: the text pages, the screen behind the window
inline constexpr uint8_t kPaused = 0x70;  // black on light grey: "Pause" while a run is paused
// The window "Protokoll": yellow lines and header in a green frame.
inline constexpr kit::WindowAttrs kProtocol{.window = 0x0E, .frame = 0x02, .header = 0x0E};

}  // namespace acquire::colours
