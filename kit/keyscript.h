// Key scripts: keys and answer lines for unattended runs and tests.
//
//   # a comment line
//   9                      an answer line: typed as it stands, then Enter
//                          (an empty line is a bare Enter)
//   3,5<BS>                special keys may stand inside answer lines
//   : <Down> <Down> <Enter> x <A-x>   a key line: key names and single characters, no Enter added
//
// Key names: <Enter> <Esc> <Tab> <S-Tab> <BS> <Space> <Up> <Down> <Left> <Right> <Home> <End>
// <PgUp> <PgDn> <Ins> <Del> <F1>..<F10> <C-Left> <C-Right> <C-Home> <C-End> <C-PgUp> <C-PgDn>
// <C-Enter> (^J) <C-a>..<C-z> <A-a>..<A-z> <S-Up> <S-Down> <S-Left> <S-Right> <lt> <gt>.
// <Poll> or <Poll N> before a key: the key is typed while the program is busy, so the first (or
// Nth) keyboard poll after the previous key sees it (to break off a fit or a batch run).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/keycode.h"

namespace kit {

struct ScriptKey {
  Key key;
  int16_t poll = 0;  // 0: only for a wait for input; N: also seen by the Nth poll
};

struct KeyScriptError {
  int line = 0;
  std::string message;
};

// The keys of a script; on a malformed line, error is set and the keys up to it are returned.
std::vector<ScriptKey> parseScript(std::string_view text, std::optional<KeyScriptError>* error = nullptr);
std::vector<Key> parseKeyScript(std::string_view text, std::optional<KeyScriptError>* error = nullptr);
// One key name without the angle brackets ("C-Left"), or nothing.
std::optional<Key> keyFromName(std::string_view name);
// Readable name of a key, as a script would write it ("<C-Left>", "a").
std::string keyName(const Key& k);

// A source that hands out a fixed list of keys, then stays dry. Given to a Keyboard, its keys
// answer waits for input; see keyboard.h.
class ScriptSource : public KeySource {
 public:
  ScriptSource() = default;
  explicit ScriptSource(const std::vector<Key>& keys) { add(keys); }
  explicit ScriptSource(const std::vector<ScriptKey>& keys) { add(keys); }
  void add(const std::vector<Key>& more);
  void add(const std::vector<ScriptKey>& more) { keys_.insert(keys_.end(), more.begin(), more.end()); }
  bool poll(Key& out) override;
  bool dry() const { return next_ >= keys_.size(); }
  size_t used() const { return next_; }
  // The next key is marked for polls and `polls` polls have passed since the last key was read.
  bool visibleToPoll(int polls) const { return !dry() && keys_[next_].poll > 0 && polls >= keys_[next_].poll; }
  bool keyDueAtPoll() const { return !dry() && keys_[next_].poll > 0; }  // the next key is marked for polls
 private:
  std::vector<ScriptKey> keys_;
  size_t next_ = 0;
};

}  // namespace kit
