// Keys as the programs see them: DOS style, a character, or 0 followed by an extended code.
// Every key source (terminal, graphics window, key script) delivers these into one queue.
#pragma once
#include <cstdint>

namespace kit {

struct Key {
  uint8_t ch = 0;   // character code; 0 means "extended key", see ext
  uint8_t ext = 0;  // extended (scan) code when ch == 0
  bool shift = false;  // modifier state held while the key arrived (Shift with arrows)
  bool ctrl = false;   // (Ctrl with Return)
  bool extended() const { return ch == 0; }
  friend bool operator==(const Key& a, const Key& b) { return a.ch == b.ch && a.ext == b.ext; }
};

// Character codes with a meaning of their own.
namespace chr {
inline constexpr uint8_t Esc = 27;
}  // namespace chr

inline constexpr Key charKey(uint8_t c) { return Key{c, 0, false, false}; }
inline constexpr Key extKey(uint8_t e) { return Key{0, e, false, false}; }

// Extended codes of the PC keyboard.
namespace ext {
inline constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
inline constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81;
inline constexpr uint8_t Ins = 82, Del = 83;
inline constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119, CtrlPgUp = 132;
inline constexpr uint8_t ShiftTab = 15;
// Alt + letter: scan code of the letter key.
inline constexpr uint8_t AltQ = 16, AltW = 17, AltE = 18, AltR = 19, AltT = 20, AltY = 21, AltU = 22, AltI = 23,
                         AltO = 24, AltP = 25, AltA = 30, AltS = 31, AltD = 32, AltF = 33, AltG = 34, AltH = 35,
                         AltJ = 36, AltK = 37, AltL = 38, AltZ = 44, AltX = 45, AltC = 46, AltV = 47, AltB = 48,
                         AltN = 49, AltM = 50;
}  // namespace ext

// Scan code of Alt+letter for 'a'..'z' (either case); 0 for anything else.
constexpr uint8_t altScanFor(char c) {
  constexpr uint8_t table[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return table[c - 'a'];
  if (c >= 'A' && c <= 'Z') return table[c - 'A'];
  return 0;
}

// A non-blocking producer of keys (terminal, graphics window, script).
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool poll(Key& out) = 0;  // true and a key when one is waiting
};

}  // namespace kit
