// The console side of the display dialogue of the log plots: plotcore::GrafikAnpassen asks its
// questions through this adapter, which writes to the screen and reads through the console dialogue.
//
//   common::ConsolePlotPrompts ask(screen, dialog);
//   plotcore::GrafikAnpassen(ask, display);
#pragma once
#include <cstdint>
#include <string_view>

#include "common/eingabe.h"
#include "kit/screen.h"
#include "plotcore/plotrules.h"

namespace common {

class ConsolePlotPrompts : public plotcore::DialogPrompts {
 public:
  ConsolePlotPrompts(kit::Screen& s, ConsoleDialog& d) : s_(s), d_(d) {}
  void Write(std::string_view text) override { s_.write(text); }
  float ReadReal(std::string_view prompt, float def) override { return d_.ReadReal(prompt, def); }
  int16_t ReadInteger(std::string_view prompt, int16_t def) override { return d_.ReadInteger(prompt, def); }

 private:
  kit::Screen& s_;
  ConsoleDialog& d_;
};

}  // namespace common
