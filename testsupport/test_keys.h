// Tests of the kit only: a key source that delivers what was typed into it, like the terminal or
// the graphics window (a key script, by contrast, runs dry and ends the run).
#pragma once
#include <vector>

#include "kit/keyboard.h"

namespace kit {

struct LiveSource : KeySource {
  std::vector<Key> typed;
  bool poll(Key& out) override {
    if (typed.empty()) return false;
    out = typed.front();
    typed.erase(typed.begin());
    return true;
  }
};

}  // namespace kit
