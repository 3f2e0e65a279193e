// The real text screen and keyboard: an ncursesw display that draws only the changed cells at
// the top left of the terminal, and a key source that decodes the terminal's bytes.
#pragma once
#include <memory>

#include "kit/keycode.h"
#include "kit/screen.h"

namespace kit {

class Terminal : public Display, public KeySource {
 public:
  // Starts curses on the controlling terminal (locale from the environment, raw keys,
  // escape delay escDelayMs); with standard output redirected the screen goes to /dev/tty.
  // Returns nullptr when standard input is no terminal.
  static std::unique_ptr<Terminal> open(int escDelayMs = 25);
  ~Terminal() override;

  // Display
  void drawCells(int row, int col, const Cell* cells, int count) override;
  void setCursor(int row, int col, bool visible) override;
  void bell() override;
  void present() override;
  // KeySource
  bool poll(Key& out) override;

  // Give the terminal back (for a shell) and take it again; resume() redraws the screen.
  void suspend();
  void resume(Screen& screen);
  bool utf8() const;
  int colors() const;
  // True once after the terminal changed its size (the screen must then be sent anew).
  bool takeResize();

  struct Impl;
 private:
  explicit Terminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
