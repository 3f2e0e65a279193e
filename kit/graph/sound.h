// Tones and the bell. Through SDL audio where a sound device exists and sound is on, otherwise
// silent. A tone never blocks: it is queued behind the tones before it and the call returns.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Sound {
 public:
  virtual ~Sound() = default;
  virtual void tone(int hz, int ms) = 0;
  virtual void bell() = 0;
};

// No sound device: tones are dropped; the bell goes to a fallback (e.g. the terminal bell).
class SilentSound : public Sound {
 public:
  explicit SilentSound(std::function<void()> bellFallback = {}) : bellFallback_(std::move(bellFallback)) {}
  void tone(int, int) override {}
  void bell() override {
    if (bellFallback_) bellFallback_();
  }

 private:
  std::function<void()> bellFallback_;
};

// Remembers what was asked of it, for tests of the programs.
class RecordingSound : public Sound {
 public:
  struct Tone {
    int hz, ms;
    friend bool operator==(const Tone&, const Tone&) = default;
  };
  void tone(int hz, int ms) override { tones.push_back({hz, ms}); }
  void bell() override { ++bells; }
  std::vector<Tone> tones;
  int bells = 0;
};

// Samples of a square wave of hz (mono, 16 bit) lasting ms at the given sample rate.
std::vector<int16_t> squareWave(int hz, int ms, int rate, int16_t amplitude);

// In the graphics plugin (graphlibs.h): programs reach it through makeSound.
class SdlSound : public Sound {
 public:
  // Null and a reason when no audio device opens.
  static std::unique_ptr<SdlSound> open(std::string& reason);
  ~SdlSound() override;  // lets queued tones finish (at most the length of the queue, capped)
  void tone(int hz, int ms) override;
  void bell() override { tone(880, 120); }
  int queuedMs() const;

 private:
  SdlSound(uint32_t device, int rate) : device_(device), rate_(rate) {}
  uint32_t device_;
  int rate_;
};

// The sound of the suite: SDL when enabled and a device opens, else silent with the fallback bell.
std::unique_ptr<Sound> makeSound(bool enabled, std::function<void()> bellFallback);
// The same, chosen at the first tone or bell (the audio libraries are loaded only then).
std::unique_ptr<Sound> makeDeferredSound(bool enabled, std::function<void()> bellFallback);

}  // namespace kit
