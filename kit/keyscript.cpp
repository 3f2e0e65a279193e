/*
 * Turns script text into a list of keys, and single keys back into names. parseScript cuts the
 * text into lines and passes them to appendText, which looks up <Name> tags with keyFromName and
 * maps other characters to code page 437. A poll mark waits in a variable of parseScript until the
 * next key takes it, even across a line end. keyFromName and keyName share one table, and
 * ScriptSource hands out the finished keys in order.
 */
#include "kit/keyscript.h"

#include <cctype>

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {
namespace {

struct Named {
  const char* name;
  Key key;
};

Key shifted(uint8_t e) { return Key{0, e, true, false}; }

const std::vector<Named>& names() {
  // The table is searched before the general rules, so code 9 is named <Tab>, not <C-i>, and F11
  // and F12 are found although the F rule stops at 10.
  static const std::vector<Named> table = {
      {"Enter", charKey(13)}, {"Esc", charKey(chr::Esc)}, {"Tab", charKey(9)}, {"S-Tab", extKey(ext::ShiftTab)},
      {"BS", charKey(8)}, {"Space", charKey(' ')}, {"lt", charKey('<')}, {"gt", charKey('>')},
      {"Up", extKey(ext::Up)}, {"Down", extKey(ext::Down)}, {"Left", extKey(ext::Left)},
      {"Right", extKey(ext::Right)}, {"Home", extKey(ext::Home)}, {"End", extKey(ext::End)},
      {"PgUp", extKey(ext::PgUp)}, {"PgDn", extKey(ext::PgDn)}, {"Ins", extKey(ext::Ins)}, {"Del", extKey(ext::Del)},
      {"C-Left", extKey(ext::CtrlLeft)}, {"C-Right", extKey(ext::CtrlRight)}, {"C-Home", extKey(ext::CtrlHome)},
      {"C-End", extKey(ext::CtrlEnd)}, {"C-PgUp", extKey(ext::CtrlPgUp)}, {"C-PgDn", extKey(ext::CtrlPgDn)},
      {"C-Enter", Key{10, 0, false, true}}, {"S-Up", shifted(ext::Up)}, {"S-Down", shifted(ext::Down)},
      {"S-Left", shifted(ext::Left)}, {"S-Right", shifted(ext::Right)}, {"S-Home", shifted(ext::Home)},
      {"S-End", shifted(ext::End)}, {"F11", extKey(133)}, {"F12", extKey(134)},
  };
  return table;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "<Poll>" or "<Poll N>": the poll number, else 0.
int pollMarker(std::string_view name) {
  if (!sameName(name.substr(0, std::min<size_t>(4, name.size())), "Poll")) return 0;
  if (name.size() == 4) return 1;
  if (name.size() < 6 || name[4] != ' ') return 0;
  int n = 0;
  for (char c : name.substr(5)) {
    // Testing n before the next digit is added caps the result at 10009 (1000, then a 9), which
    // still fits the int16_t it is cast to in appendText.
    if (c < '0' || c > '9' || n > 1000) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Keys of one text with <Name> tags; false and the position on a bad tag.
bool appendText(std::string_view text, std::vector<ScriptKey>& out, std::string& err, int16_t& poll) {
  size_t pos = 0;
  auto push = [&](Key k) {
    out.push_back({k, poll});
    poll = 0;
  };
  while (pos < text.size()) {
    if (text[pos] == '<') {
      size_t end = text.find('>', pos + 1);
      if (end == std::string_view::npos) {
        err = "unclosed '<'";
        return false;
      }
      std::string_view name = text.substr(pos + 1, end - pos - 1);
      pos = end + 1;
      // A marker adds no key itself. <Poll 0> gives 0 here, so it falls through to the name lookup
      // and is reported as unknown.
      if (int n = pollMarker(name); n > 0) {
        poll = static_cast<int16_t>(n);
        continue;
      }
      auto k = keyFromName(name);
      if (!k) {
        err = "unknown key <" + std::string(name) + ">";
        return false;
      }
      push(*k);
      continue;
    }
    char32_t c = nextCodePoint(text, pos);
    int b = unicodeToCp437(c);
    // Code 0 is refused too, since a Key with ch 0 would read as an extended key.
    if (b <= 0) {
      err = "character not on the keyboard";
      return false;
    }
    push(charKey(static_cast<uint8_t>(b)));
  }
  return true;
}

}  // namespace

std::optional<Key> keyFromName(std::string_view name) {
  for (const Named& n : names())
    if (sameName(n.name, name)) return n.key;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9' || n > 10) return std::nullopt;  // F1..F10 only; no overflow
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) return extKey(static_cast<uint8_t>(ext::F1 + n - 1));
    return std::nullopt;
  }
  if (name.size() == 3 && name[1] == '-' && std::isalpha(static_cast<unsigned char>(name[2]))) {
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[2])));
    if (name[0] == 'C' || name[0] == 'c') return Key{static_cast<uint8_t>(letter - 'a' + 1), 0, false, true};
    if (name[0] == 'A' || name[0] == 'a') return extKey(altScanFor(letter));
  }
  return std::nullopt;
}

std::string keyName(const Key& k) {
  // Blank, < and > are left to the table, which writes them as <Space>, <lt> and <gt> so that a
  // script can read them back.
  if (!k.extended() && k.ch > 32 && k.ch < 127 && k.ch != '<' && k.ch != '>') return std::string(1, static_cast<char>(k.ch));
  // Key's == ignores shift, so it is compared separately; without that a shifted Up would be named
  // <Up>, which stands earlier in the table.
  for (const Named& n : names())
    if (n.key == k && n.key.shift == k.shift) return std::string("<") + n.name + ">";
  if (k.extended()) {
    if (k.ext >= ext::F1 && k.ext <= ext::F10) return "<F" + std::to_string(k.ext - ext::F1 + 1) + ">";
    for (char c = 'a'; c <= 'z'; ++c)
      if (altScanFor(c) == k.ext) return std::string("<A-") + c + ">";
    return "<ext" + std::to_string(k.ext) + ">";
  }
  if (k.ch >= 1 && k.ch <= 26) return std::string("<C-") + static_cast<char>('a' + k.ch - 1) + ">";
  std::string s;
  appendUtf8(s, cp437ToUnicode(k.ch));
  return s;
}

std::vector<Key> parseKeyScript(std::string_view text, std::optional<KeyScriptError>* error) {
  std::vector<Key> keys;
  for (const ScriptKey& k : parseScript(text, error)) keys.push_back(k.key);
  return keys;
}

std::vector<ScriptKey> parseScript(std::string_view text, std::optional<KeyScriptError>* error) {
  std::vector<ScriptKey> keys;
  int16_t poll = 0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After the last line pos lies at or beyond the end of the text; a final newline therefore
    // adds no empty line and no extra Enter.
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '#') continue;
    std::string err;
    bool ok = true;
    if (!line.empty() && line[0] == ':') {
      // Key line: names and single characters separated by blanks ("<Poll 3>" holds one).
      size_t p = 1;
      while (ok && p < line.size()) {
        while (p < line.size() && line[p] == ' ') ++p;
        size_t q = line.find(' ', p);
        // Without this, ": <Poll 3> x" would be split at the blank inside the tag; the first
        // piece, "<Poll", has no '>', so it is extended to the next blank.
        if (q != std::string_view::npos && line.substr(p, q - p).starts_with("<Poll") && line.substr(p, q - p).find('>') == std::string_view::npos)
          q = line.find(' ', q + 1);
        if (q == std::string_view::npos) q = line.size();
        if (q > p) ok = appendText(line.substr(p, q - p), keys, err, poll);
        p = q;
      }
    } else {
      ok = appendText(line, keys, err, poll);
      if (ok) {
        // The Enter also takes a waiting mark: a line of just <Poll 2> gives an Enter seen by the
        // second poll.
        keys.push_back({charKey(13), poll});
        poll = 0;
      }
    }
    if (!ok) {
      if (error != nullptr) *error = KeyScriptError{lineNo, err};
      // Keys that stood before the fault on the bad line are already in the list and are returned
      // too.
      return keys;
    }
  }
  return keys;
}

void ScriptSource::add(const std::vector<Key>& more) {
  for (const Key& k : more) keys_.push_back({k, 0});
}

bool ScriptSource::poll(Key& out) {
  // next_ only moves forward, so keys added after the source ran dry are still delivered.
  if (next_ >= keys_.size()) return false;
  out = keys_[next_++].key;
  return true;
}

}  // namespace kit
