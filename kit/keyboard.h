// The keyboard: one queue fed by every KeySource (terminal, graphics window, key script), read
// in the DOS manner. Waiting for a key polls all sources together, so it works whichever window
// has the focus.
//
//   kit::Keyboard kb(clock);
//   kb.addSource(&terminalKeys);
//   if (kb.keyPressed()) { Key k = kb.readKey(); }   // non-blocking test, then read
//   char c = kb.readChar(); if (c == 0) c = kb.readChar();  // 0, then the extended code
//   if (kb.waitKey(6000)) ...;                      // a pause that a key ends early
//
// A key script (a ScriptSource) answers the program when it waits for input (readKey, readChar,
// waitKey). Polls of a busy program (keyPressed) do not see its keys, except those the script
// marks with <Poll> or <Poll N> (seen by the Nth poll after the previous key was read).
//
// A request to stop (SIGINT, SIGTERM, SIGHUP, or Ctrl+C read as a key; kit/stop.h) makes the
// next read, wait or poll throw StopRequested. Ctrl+C stays an ordinary key while a
// CtrlCAsKey exists (a pick list whose key table uses it). Once thrown, every further read
// gets Esc at once, so an exit path that asks something is answered; after 50 of them the
// request is thrown again.
#pragma once
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "kit/clock.h"
#include "kit/keycode.h"

namespace kit {

class ScriptSource;

// Thrown when a key script has run dry and the program keeps asking for keys after the
// injected Esc keys: it ends a scripted run or a test instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

inline constexpr Key kEsc = charKey(chr::Esc);
inline constexpr Key kEnter = charKey(13);
inline constexpr Key kCtrlEnter = Key{10, 0, false, true};  // ^J

class Keyboard {
 public:
  explicit Keyboard(Clock& clock) : clock_(clock) {}

  void addSource(KeySource* s);
  void removeSource(KeySource* s);

  bool keyPressed();       // a key is waiting (polls the sources, never blocks)
  Key readKey();           // waits for the next key
  bool waitKey(int64_t ms);  // waits up to ms for a key (left in the buffer); true when one came
  char readChar();         // DOS style: the character, or 0 and then the extended code at the next call
  void flush();            // empty the buffer (keys typed so far; a script's later keys stay)
  void push(Key k);        // put a key into the buffer (tests, programs that push back)

  // The keyboard controller's typematic rate and delay: terminals repeat keys themselves, so
  // this does nothing here.
  void setTypematic(int /*rate*/, int /*delayMs*/) {}

  // Modifiers held with the last key read (Shift with arrows, Ctrl with Return).
  bool shiftHeld() const { return last_.shift; }
  bool ctrlHeld() const { return last_.ctrl; }

  // Called before a blocking wait starts: the screen is flushed and a snapshot taken there.
  void setWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
  // Called by keyPressed() (a long operation polling the keyboard) and while readKey() waits:
  // the screen is shown there.
  void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }
  // While a LineInput exists, the keys of one answer line do not call the wait hook again.
  class LineInput {
   public:
    explicit LineInput(Keyboard& kb) : kb_(kb) {
      if (kb_.quiet_++ == 0) kb_.lineHooked_ = false;
    }
    ~LineInput() { --kb_.quiet_; }
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;
   private:
    Keyboard& kb_;
  };

  // While one exists, Ctrl+C read from any source is a key like any other.
  class CtrlCAsKey {
   public:
    explicit CtrlCAsKey(Keyboard& kb) : kb_(kb) { ++kb_.ctrlCAsKey_; }
    ~CtrlCAsKey() { --kb_.ctrlCAsKey_; }
    CtrlCAsKey(const CtrlCAsKey&) = delete;
    CtrlCAsKey& operator=(const CtrlCAsKey&) = delete;
   private:
    Keyboard& kb_;
  };
  bool stopping() const { return stopping_; }  // a stop request has been thrown

  // Scripted runs never wait: once the script is used up, readKey(), waitKey() and keyPressed()
  // get an injected Esc (a waiting dialogue or a long operation is cancelled), up to dryLimit
  // times in a row; then ScriptExhausted is thrown.
  void setScripted(bool scripted, int dryLimit = 50) { scripted_ = scripted; dryLimit_ = dryLimit; }
  bool scripted() const { return scripted_; }
  // The script's next key comes at a poll still to happen (<Poll N>).
  bool keyDueAtPoll() const;
  int injectedEscs() const { return injected_; }  // in the whole run

  Clock& clock() { return clock_; }
  int pollIntervalMs = 5;  // sleep between polls while waiting on real sources

 private:
  bool pump();  // move waiting keys from the live sources into the buffer
  bool fromScript(bool poll);  // the script's next key into the buffer, if it may come now
  Clock& clock_;
  std::vector<KeySource*> sources_;
  ScriptSource* script_ = nullptr;
  int pollsSinceRead_ = 0;
  std::deque<Key> buffer_;
  Key last_{};
  bool pendingExt_ = false;
  uint8_t pendingCode_ = 0;
  std::function<void()> waitHook_;
  std::function<void()> pollHook_;
  int quiet_ = 0;
  bool lineHooked_ = false;
  bool scripted_ = false;
  int dryLimit_ = 50;
  int injected_ = 0;  // Esc keys injected so far
  int dry_ = 0;       // in a row
  bool injectedFront_ = false;  // the front of the buffer is an injected Esc
  Key injectEsc();
  bool stopCheck();            // throws a new stop request; true when stopping (answer Esc)
  bool takeCtrlC();            // a Ctrl+C in front of the buffer becomes a stop request
  int ctrlCAsKey_ = 0;
  bool stopping_ = false;
  int stopEscs_ = 0;
  friend class LineInput;
  friend class CtrlCAsKey;
};

}  // namespace kit
