// Decoding of the bytes a terminal sends (xterm, tmux) into keys: a pure function, so the
// tables of byte strings can be tested without a terminal.
//
//   TermDecoder d;
//   auto keys = d.feed("\x1b[1;5C");   // Ctrl-Right
//   keys = d.expire();                // a lone Esc once no more bytes follow
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kit/keycode.h"

namespace kit {

class TermDecoder {
 public:
  // Decodes what is complete; an unfinished escape sequence or UTF-8 character stays pending.
  std::vector<Key> feed(std::string_view bytes);
  // No more bytes came within the escape delay: what is pending is taken as it stands
  // (ESC alone is the Esc key).
  std::vector<Key> expire();
  bool pending() const { return !buf_.empty(); }

 private:
  std::string buf_;
};

// Decodes a complete burst of bytes (feed followed by expire).
std::vector<Key> decodeTerminalBytes(std::string_view bytes);

}  // namespace kit
