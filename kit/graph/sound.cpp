/*
 * Computes square wave samples and picks the sound a program gets: the library's audio device if
 * it opens, otherwise SilentSound with the fallback bell. DeferredSound puts that choice off until
 * first use.
 */
#include "kit/graph/sound.h"

#include <algorithm>

#include "kit/graph/internal/graphlibs.h"

namespace kit {

std::vector<int16_t> squareWave(int hz, int ms, int rate, int16_t amplitude) {
  if (hz <= 0 || ms <= 0 || rate <= 0) return {};
  // Length is capped at one minute. The product needs long long: 44100 * 60000 exceeds 32 bits
  // signed.
  const long long n = static_cast<long long>(rate) * std::min(ms, 60000) / 1000;
  std::vector<int16_t> out(static_cast<size_t>(n));
  // Each sample's phase comes from its index, so rounding does not add up. For 880 Hz at 44100,
  // samples 0 to 25 are high and 26 starts the low half.
  for (long long i = 0; i < n; ++i) {
    // Position within the period, in half periods: even = high, odd = low.
    const long long half = i * 2 * hz / rate;
    out[static_cast<size_t>(i)] = (half % 2 == 0) ? amplitude : static_cast<int16_t>(-amplitude);
  }
  return out;
}

std::unique_ptr<Sound> makeSound(bool enabled, std::function<void()> bellFallback) {
  if (enabled) {
    std::string reason;
    if (GraphLibs* libs = loadGraphLibs(reason))
      if (auto s = libs->openSound(reason)) return s;
  }
  return std::make_unique<SilentSound>(std::move(bellFallback));
}

namespace {

// Chooses its sound at the first tone or bell.
class DeferredSound : public Sound {
 public:
  DeferredSound(bool enabled, std::function<void()> bellFallback)
      : enabled_(enabled), bellFallback_(std::move(bellFallback)) {}
  void tone(int hz, int ms) override { get().tone(hz, ms); }
  void bell() override { get().bell(); }

 private:
  Sound& get() {
    // makeSound never returns null, so the fallback is moved out only once and the choice then
    // stays.
    if (!sound_) sound_ = makeSound(enabled_, std::move(bellFallback_));
    return *sound_;
  }
  bool enabled_;
  std::function<void()> bellFallback_;
  std::unique_ptr<Sound> sound_;
};

}  // namespace

std::unique_ptr<Sound> makeDeferredSound(bool enabled, std::function<void()> bellFallback) {
  return std::make_unique<DeferredSound>(enabled, std::move(bellFallback));
}

}  // namespace kit
