// Whole answer lines on the normal text screen: typed at the cursor with echo, Backspace to
// correct, Esc to clear what was typed, Enter to end (the line end is written).
#pragma once
#include <string>

#include "kit/keyboard.h"
#include "kit/screen.h"

namespace kit {

// At most maxLen characters (UTF-8 result).
std::string readLine(Screen& screen, Keyboard& keys, size_t maxLen = 255);

}  // namespace kit
