/*
 * Gathers keys from live sources and one key script in buffer_ and hands them out, waiting or not.
 * keyPressed(), readKey() and waitKey() work in the same order: stop request, hook, live sources,
 * then the script if the buffer is still empty, and at last an injected Esc in a scripted run.
 * readChar() builds on readKey() and holds an extended code back for its next call.
 */
#include "kit/keyboard.h"

#include <signal.h>

#include <algorithm>

#include "kit/keyscript.h"
#include "kit/stop.h"

namespace kit {

void Keyboard::addSource(KeySource* s) {
  // The first key script answers waits for input; any further source delivers as it types.
  if (auto* script = dynamic_cast<ScriptSource*>(s); script != nullptr && script_ == nullptr) {
    script_ = script;
    return;
  }
  // Null and a source already listed are ignored. The pointers are not owned, so a source must be
  // removed before it is destroyed.
  if (s != nullptr && std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void Keyboard::removeSource(KeySource* s) {
  if (s == script_) script_ = nullptr;
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

bool Keyboard::keyDueAtPoll() const { return script_ != nullptr && script_->keyDueAtPoll(); }

// Fetches at most one key, so the rest of the script stays out of the buffer until it is asked
// for.
bool Keyboard::fromScript(bool poll) {
  if (script_ == nullptr || script_->dry()) return false;
  if (poll && !script_->visibleToPoll(pollsSinceRead_)) return false;
  Key k;
  if (!script_->poll(k)) return false;
  buffer_.push_back(k);
  return true;
}

// Each source is emptied in turn: with keys waiting in two, those of the source added first come
// first.
bool Keyboard::pump() {
  bool got = false;
  for (KeySource* s : sources_) {
    Key k;
    while (s->poll(k)) {
      buffer_.push_back(k);
      got = true;
    }
  }
  return got;
}

// The first request throws. After that each call returns true and its caller answers Esc, until
// the count passes dryLimit_: with 50, the 51st call throws again.
bool Keyboard::stopCheck() {
  if (stopping_) {
    if (++stopEscs_ > dryLimit_) throw StopRequested{stopSignal()};
    return true;
  }
  if (stopSignal() == 0) return false;
  stopping_ = true;
  throw StopRequested{stopSignal()};
}

// Looks at the front alone, so keys typed before Ctrl+C are still read first. The stopCheck() that
// follows at the caller does the throwing.
bool Keyboard::takeCtrlC() {
  if (ctrlCAsKey_ > 0 || buffer_.empty() || buffer_.front() != charKey(3)) return false;
  buffer_.pop_front();
  requestStop(SIGINT);
  return true;
}

bool Keyboard::keyPressed() {
  clock_.onPoll();
  if (pendingExt_) return true;
  if (stopCheck()) return true;
  if (pollHook_) pollHook_();
  pump();
  if (takeCtrlC()) stopCheck();
  if (!buffer_.empty()) return true;
  // Counted before the script is asked, so the first poll after a read is number 1.
  ++pollsSinceRead_;
  if (fromScript(true)) {
    if (takeCtrlC()) stopCheck();
    return true;
  }
  if (scripted_ && (script_ == nullptr || script_->dry())) buffer_.push_back(injectEsc());
  return !buffer_.empty();
}

Key Keyboard::readKey() {
  pendingExt_ = false;
  if (stopCheck()) return last_ = kEsc;
  // Inside a LineInput the hook runs for the first key and is skipped for the rest of the line.
  if (waitHook_ && (quiet_ == 0 || !lineHooked_)) {
    if (quiet_ > 0) lineHooked_ = true;
    waitHook_();
  }
  pump();
  if (buffer_.empty()) fromScript(false);
  if (takeCtrlC()) stopCheck();
  if (buffer_.empty() && scripted_) {
    last_ = injectEsc();
    // This Esc is returned directly and never enters the buffer, so no injected key waits in
    // front.
    injectedFront_ = false;
    pollsSinceRead_ = 0;
    return last_;
  }
  while (buffer_.empty()) {
    clock_.sleepMs(pollIntervalMs);
    stopCheck();
    if (pollHook_) pollHook_();  // e.g. a terminal that changed its size is drawn anew
    pump();
    if (takeCtrlC()) stopCheck();
  }
  Key k = buffer_.front();
  // A real key ends the row of injected Escs; an Esc that keyPressed() or waitKey() injected keeps
  // the count.
  if (!injectedFront_) dry_ = 0;
  injectedFront_ = false;
  buffer_.pop_front();
  last_ = k;
  pollsSinceRead_ = 0;
  return k;
}

bool Keyboard::waitKey(int64_t ms) {
  if (pendingExt_) return true;
  if (stopCheck()) {
    buffer_.push_front(kEsc);
    return true;
  }
  if (waitHook_) waitHook_();
  pump();
  if (buffer_.empty()) fromScript(false);
  if (takeCtrlC()) stopCheck();
  if (buffer_.empty() && scripted_) buffer_.push_back(injectEsc());
  const int64_t end = clock_.nowMs() + ms;
  while (buffer_.empty() && clock_.nowMs() < end) {
    // The last sleep is shortened to end on time: 12 ms at an interval of 5 become 5, 5 and 2.
    clock_.sleepMs(std::min<int64_t>(pollIntervalMs, end - clock_.nowMs()));
    stopCheck();
    if (pollHook_) pollHook_();
    pump();
    if (takeCtrlC()) stopCheck();
  }
  return !buffer_.empty();
}

char Keyboard::readChar() {
  if (pendingExt_) {
    pendingExt_ = false;
    return static_cast<char>(pendingCode_);
  }
  Key k = readKey();
  if (k.extended()) {
    pendingExt_ = true;
    pendingCode_ = k.ext;
    return 0;
  }
  return static_cast<char>(k.ch);
}

void Keyboard::flush() {
  pendingExt_ = false;
  if (scripted_) {
    // The keys of a script stand for keys typed later, not typed ahead: they stay. Only an
    // injected Esc waiting in front goes.
    if (injectedFront_ && !buffer_.empty()) buffer_.pop_front();
    injectedFront_ = false;
    return;
  }
  // Keys still held by the sources count as typed too, so they are fetched before clearing.
  pump();
  buffer_.clear();
  injectedFront_ = false;
}

Key Keyboard::injectEsc() {
  // With a limit of 3, three calls in a row give Esc and the fourth throws.
  if (dry_ >= dryLimit_) throw ScriptExhausted();
  ++dry_;
  ++injected_;
  injectedFront_ = true;
  return kEsc;
}

void Keyboard::push(Key k) { buffer_.push_back(k); }

}  // namespace kit
