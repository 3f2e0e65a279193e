// SDL key events as DOS-style keys (pure functions, so they can be checked with tables).
#pragma once
#include <cstdint>

#include "kit/keycode.h"

namespace kit {

// A key-down event: Enter, Esc, Backspace, Tab, cursor and function keys, Ctrl+letter and
// Alt+letter. False for keys that arrive as text instead (letters, digits, blank, ...).
bool keyFromSdlKeyDown(int32_t sym, uint16_t mod, Key& out);
// A text-input event (UTF-8); characters up to 255 become that character code. False when
// Ctrl or Alt is held (those keys came as key-down events) or the text is not one character.
bool keyFromSdlText(const char* utf8, uint16_t mod, Key& out);

}  // namespace kit
