/*
 * Turns SDL events into Key values along two paths. Key-down events yield control, cursor and
 * function keys and letters held with Ctrl or Alt; plain characters are refused there and taken
 * from text events, so one keystroke does not arrive twice. Both functions write out only when
 * they return true.
 */
#include "kit/graph/sdl_keys.h"

#include <SDL.h>

#include <string>

#include "kit/utf8.h"

namespace kit {

namespace {

struct ExtMap {
  SDL_Keycode sym;
  uint8_t plain, withCtrl;  // withCtrl 0: same as plain
};

constexpr ExtMap kExt[] = {
    {SDLK_UP, ext::Up, 0},         {SDLK_DOWN, ext::Down, 0},         {SDLK_LEFT, ext::Left, ext::CtrlLeft},
    {SDLK_RIGHT, ext::Right, ext::CtrlRight}, {SDLK_HOME, ext::Home, ext::CtrlHome}, {SDLK_END, ext::End, ext::CtrlEnd},
    {SDLK_PAGEUP, ext::PgUp, ext::CtrlPgUp},  {SDLK_PAGEDOWN, ext::PgDn, ext::CtrlPgDn},
    {SDLK_INSERT, ext::Ins, 0},    {SDLK_DELETE, ext::Del, 0},        {SDLK_F1, ext::F1, 0},
    {SDLK_F2, ext::F2, 0},         {SDLK_F3, ext::F3, 0},             {SDLK_F4, ext::F4, 0},
    {SDLK_F5, ext::F5, 0},         {SDLK_F6, ext::F6, 0},             {SDLK_F7, ext::F7, 0},
    {SDLK_F8, ext::F8, 0},         {SDLK_F9, ext::F9, 0},             {SDLK_F10, ext::F10, 0},
};

}  // namespace

bool keyFromSdlKeyDown(int32_t sym, uint16_t mod, Key& out) {
  const bool shift = (mod & KMOD_SHIFT) != 0, ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  auto done = [&](Key k) {
    k.shift = shift;
    k.ctrl = ctrl;
    out = k;
    return true;
  };
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return done(charKey(13));
    case SDLK_ESCAPE: return done(charKey(chr::Esc));
    case SDLK_BACKSPACE: return done(charKey(8));
    case SDLK_TAB: return done(shift ? extKey(ext::ShiftTab) : charKey(9));
    default: break;
  }
  // Ctrl+Left has a code of its own, while Ctrl+Up falls back to the plain one and differs only in
  // the ctrl flag.
  for (const ExtMap& m : kExt)
    if (m.sym == sym) return done(extKey(ctrl && m.withCtrl != 0 ? m.withCtrl : m.plain));
  if (sym >= 'a' && sym <= 'z') {
    // Alt is tested first, so it wins when Ctrl is held too.
    if (alt) return done(extKey(altScanFor(static_cast<char>(sym))));
    // Letters map to 1 through 26, so Ctrl+C gives 3.
    if (ctrl) return done(charKey(static_cast<uint8_t>(sym - 'a' + 1)));
  }
  return false;
}

int asciiKeyByte(char32_t c) { return c < 128 ? static_cast<int>(c) : -1; }

bool keyFromSdlText(const char* utf8, uint16_t mod, const CharToKeyByte& toByte, Key& out) {
  if ((mod & (KMOD_CTRL | KMOD_ALT)) != 0 || utf8 == nullptr) return false;
  const std::u32string cps = decodeUtf8(utf8);
  if (cps.size() != 1 || cps[0] < 32) return false;
  const int b = toByte ? toByte(cps[0]) : asciiKeyByte(cps[0]);
  // Also catches the -1 of an unmapped character, before the cast to a byte could turn it into
  // 255.
  if (b < 32 || b > 255) return false;
  out = charKey(static_cast<uint8_t>(b));
  out.shift = (mod & KMOD_SHIFT) != 0;
  return true;
}

}  // namespace kit
