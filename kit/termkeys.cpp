#include "kit/termkeys.h"

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {
namespace {

// A value of 0 or 1 leaves the flags alone. 5 gives 5 - 1 = 4, so ctrl; 2 gives 1, so shift. The
// alt bit is not stored in the key.
Key withMods(Key k, int mods) {
  // xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4)
  if (mods > 1) {
    k.shift = ((mods - 1) & 1) != 0;
    k.ctrl = ((mods - 1) & 4) != 0;
  }
  return k;
}

// Extended code of a cursor key final byte (CSI A..) with Ctrl mapped to the Ctrl codes.
bool cursorKey(char final, bool ctrl, uint8_t& code) {
  switch (final) {
    // Up and Down have one code with or without Ctrl; for them only the flag set by withMods tells
    // the two apart.
    case 'A': code = ext::Up; return true;
    case 'B': code = ext::Down; return true;
    case 'C': code = ctrl ? ext::CtrlRight : ext::Right; return true;
    case 'D': code = ctrl ? ext::CtrlLeft : ext::Left; return true;
    case 'H': code = ctrl ? ext::CtrlHome : ext::Home; return true;
    case 'F': code = ctrl ? ext::CtrlEnd : ext::End; return true;
    case 'P': code = ext::F1; return true;
    case 'Q': code = ext::F2; return true;
    case 'R': code = ext::F3; return true;
    case 'S': code = ext::F4; return true;
    case 'Z': code = ext::ShiftTab; return true;
    default: return false;
  }
}

// Key of "CSI n ~" (with Ctrl where it matters).
bool tildeKey(int n, bool ctrl, uint8_t& code) {
  // Numbers outside the table, such as 16, give false and leave code unset, so code may be read
  // only after true.
  switch (n) {
    case 1: case 7: code = ctrl ? ext::CtrlHome : ext::Home; return true;
    case 2: code = ext::Ins; return true;
    case 3: code = ext::Del; return true;
    case 4: case 8: code = ctrl ? ext::CtrlEnd : ext::End; return true;
    case 5: code = ctrl ? ext::CtrlPgUp : ext::PgUp; return true;
    case 6: code = ctrl ? ext::CtrlPgDn : ext::PgDn; return true;
    case 11: code = ext::F1; return true;
    case 12: code = ext::F2; return true;
    case 13: code = ext::F3; return true;
    case 14: code = ext::F4; return true;
    case 15: code = ext::F5; return true;
    case 17: code = ext::F6; return true;
    case 18: code = ext::F7; return true;
    case 19: code = ext::F8; return true;
    case 20: code = ext::F9; return true;
    case 21: code = ext::F10; return true;
    default: return false;
  }
}

// The first parameter of CSI 27;m;c~, a character code with modifiers (the 27 is no Esc).
constexpr int kModifiedChar = 27;

// A key for a character code with Ctrl held (CSI 27;m;c~ and CSI c;m u).
Key modifiedChar(int c, int mods) {
  bool ctrl = mods > 1 && ((mods - 1) & 4) != 0;
  // Ctrl is looked at before Alt, so Ctrl+Alt+letter gives the control code: 'c' and 'C' both
  // become 3.
  if (c == 13 && ctrl) return Key{10, 0, false, true};  // Ctrl+Return is ^J
  if (ctrl && c >= 'a' && c <= 'z') return Key{static_cast<uint8_t>(c - 'a' + 1), 0, false, true};
  if (ctrl && c >= 'A' && c <= 'Z') return Key{static_cast<uint8_t>(c - 'A' + 1), 0, false, true};
  bool alt = mods > 1 && ((mods - 1) & 2) != 0;
  if (alt && altScanFor(static_cast<char>(c)) != 0) return extKey(altScanFor(static_cast<char>(c)));
  Key k = charKey(static_cast<uint8_t>(c < 256 ? c : '?'));
  return withMods(k, mods);
}

// Done may come without a key, when a finished sequence is unknown. Incomplete asks for more
// bytes, and Invalid leaves it to feed to report Esc and reread the byte after it.
enum class Parse { Done, Incomplete, Invalid };

// Parses one escape sequence at the start of s (s[0] == ESC).
Parse parseEscape(std::string_view s, size_t& used, std::vector<Key>& out) {
  if (s.size() < 2) return Parse::Incomplete;
  char c1 = s[1];
  if (c1 == 'O') {  // SS3
    if (s.size() < 3) return Parse::Incomplete;
    uint8_t code;
    if (cursorKey(s[2], false, code)) out.push_back(extKey(code));
    else if (s[2] == 'M') out.push_back(charKey(13));
    used = 3;
    return Parse::Done;
  }
  if (c1 == '[') {  // CSI parameters ; intermediates, final byte 0x40..0x7E
    size_t i = 2;
    int params[4] = {0, 0, 0, 0};
    int np = 0;
    bool any = false;
    while (i < s.size()) {
      char c = s[i];
      if (c >= '0' && c <= '9') {
        // Parameters saturate: a runaway digit string must not overflow.
        if (np < 4 && params[np] < 100000) params[np] = params[np] * 10 + (c - '0');
        any = true;
        ++i;
      } else if (c == ';') {
        ++np;
        ++i;
      } else if (c == '<' || c == '=' || c == '>' || c == '?') {
        ++i;
      } else {
        break;
      }
    }
    if (i >= s.size()) return Parse::Incomplete;
    char final = s[i];
    used = i + 1;
    int count = any || np > 0 ? np + 1 : 0;
    int mods = count >= 2 ? params[1] : 1;
    bool ctrl = mods > 1 && ((mods - 1) & 4) != 0;
    uint8_t code;
    if (final == '~') {
      if (params[0] == kModifiedChar && count >= 3) out.push_back(modifiedChar(params[2], params[1]));
      else if (tildeKey(params[0], ctrl, code)) out.push_back(withMods(extKey(code), mods));
    } else if (final == 'u') {
      out.push_back(modifiedChar(params[0], mods));
    } else if (final == '[') {  // Linux console F1..F5: ESC [ [ A
      if (s.size() <= i + 1) return Parse::Incomplete;
      char f = s[i + 1];
      used = i + 2;
      if (f >= 'A' && f <= 'E') out.push_back(extKey(static_cast<uint8_t>(ext::F1 + (f - 'A'))));
    } else if (cursorKey(final, ctrl, code)) {
      out.push_back(withMods(extKey(code), mods));
    }
    return Parse::Done;
  }
  if (c1 == chr::Esc) {  // ESC ESC: Esc, the second one starts anew
    out.push_back(charKey(chr::Esc));
    used = 1;
    return Parse::Done;
  }
  // Alt+letter
  unsigned char b = static_cast<unsigned char>(c1);
  if (altScanFor(static_cast<char>(b)) != 0) {
    out.push_back(extKey(altScanFor(static_cast<char>(b))));
    used = 2;
    return Parse::Done;
  }
  return Parse::Invalid;
}

// One plain (non-escape) key from the bytes at s; false when a UTF-8 character is unfinished.
bool plainKey(std::string_view s, size_t& used, std::vector<Key>& out) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) {
    used = 1;
    if (b == 127) out.push_back(charKey(8));         // Backspace sends DEL
    else if (b == 10) out.push_back(Key{10, 0, false, true});  // ^J: the dependable Ctrl+Return
    else out.push_back(charKey(b));
    return true;
  }
  // Only the lead byte decides how many bytes to wait for; nextCodePoint does the checking. Given
  // C3 'a', it returns C3 and moves pos by 1, so the 'a' is read next as a key of its own.
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (s.size() < static_cast<size_t>(len)) return false;
  size_t pos = 0;
  char32_t c = nextCodePoint(s.substr(0, static_cast<size_t>(len)), pos);
  used = pos;
  int cp = unicodeToCp437(c);
  // When the lookup gives no positive code, the character is used up without a key.
  if (cp > 0) out.push_back(charKey(static_cast<uint8_t>(cp)));
  return true;
}

}  // namespace

std::vector<Key> TermDecoder::feed(std::string_view bytes) {
  buf_.append(bytes);
  std::vector<Key> out;
  size_t pos = 0;
  while (pos < buf_.size()) {
    std::string_view rest(buf_.data() + pos, buf_.size() - pos);
    size_t used = 0;
    if (rest[0] == chr::Esc) {
      Parse p = parseEscape(rest, used, out);
      if (p == Parse::Incomplete) break;
      if (p == Parse::Invalid) {
        out.push_back(charKey(chr::Esc));
        used = 1;
      }
    } else if (!plainKey(rest, used, out)) {
      break;
    }
    pos += used;
  }
  buf_.erase(0, pos);
  return out;
}

std::vector<Key> TermDecoder::expire() {
  std::vector<Key> out;
  if (buf_.empty()) return out;
  std::string rest = std::move(buf_);
  buf_.clear();
  if (rest[0] == chr::Esc) {
    out.push_back(charKey(chr::Esc));
    rest.erase(0, 1);
  }
  for (Key k : feed(rest)) out.push_back(k);
  if (!buf_.empty()) {  // still unfinished: drop it
    buf_.clear();
  }
  return out;
}

// Each call has a decoder of its own, so nothing carries over. Of ESC ESC, feed gives the first
// Esc and expire the second.
std::vector<Key> decodeTerminalBytes(std::string_view bytes) {
  TermDecoder d;
  std::vector<Key> keys = d.feed(bytes);
  for (Key k : d.expire()) keys.push_back(k);
  return keys;
}

}  // namespace kit
