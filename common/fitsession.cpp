/*
 * Passes the fit engine's key polls and tones to the session's keyboard and sound, and turns a
 * file failure into one message and a program end.
 */
#include "common/fitsession.h"

namespace common {

bool KeyToneHooks::PollKey(uint8_t& ch) {
  // Without a waiting key, ch keeps its old value and readKey is not called.
  if (!keys_.keyPressed()) return false;
  ch = keys_.readKey().ch;
  return true;
}

void KeyToneHooks::Tone(int hz, int ms) {
  if (sound_ != nullptr) sound_->tone(hz, ms);
}

std::string RunErrorText(const std::string& file, const std::string& error) {
  return "Laufzeitfehler: " + file + ": " + error;
}

void ReportRunError(kit::Session& s, const std::string& file, const std::string& error) {
  const std::string text = RunErrorText(file, error);
  s.screen.writeLine(text);
  s.reportError(text);
}

void RunErrorExit(kit::Session& s, const std::string& file, const std::string& error) {
  ReportRunError(s, file, error);
  throw kit::ProgramExit{2};
}

}  // namespace common
