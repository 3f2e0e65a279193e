// SDL key events as DOS-style keys (pure functions, so they can be checked with tables).
#pragma once
#include <cstdint>
#include <functional>

#include "kit/keycode.h"

namespace kit {

// A key-down event: Enter, Esc, Backspace, Tab, cursor and function keys, Ctrl+letter and
// Alt+letter. False for keys that arrive as text instead (letters, digits, blank, ...).
bool keyFromSdlKeyDown(int32_t sym, uint16_t mod, Key& out);
// Byte a typed character has in keys (the program passes its code page), -1 for none.
using CharToKeyByte = std::function<int(char32_t)>;
// ASCII only; the default when the program passes no mapping.
int asciiKeyByte(char32_t c);

// A text-input event (UTF-8) of one character, mapped by toByte. False when Ctrl or Alt is held
// (those keys came as key-down events), the text is not one character or has no byte.
bool keyFromSdlText(const char* utf8, uint16_t mod, const CharToKeyByte& toByte, Key& out);

}  // namespace kit
