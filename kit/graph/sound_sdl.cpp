// SDL audio behind kit::Sound (part of the graphics plugin).
#include "kit/graph/sound.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kit {

namespace {
constexpr int kMaxQueueMs = 2000;  // tones beyond this backlog are dropped

// Audio drivers report a missing device on standard error themselves (ALSA's "cannot find
// card"); while the device is sought, standard error goes nowhere. SDL_GetError keeps the reason.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};
}  // namespace

std::unique_ptr<SdlSound> SdlSound::open(std::string& reason) {
  QuietStderr quiet;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM are the kit's (kit/stop.h)
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(dev, 0);
  return std::unique_ptr<SdlSound>(new SdlSound(dev, have.freq));
}

SdlSound::~SdlSound() {
  for (int waited = 0; queuedMs() > 0 && waited < kMaxQueueMs; waited += 10) SDL_Delay(10);
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlSound::queuedMs() const {
  return static_cast<int>(static_cast<long long>(SDL_GetQueuedAudioSize(device_)) / 2 * 1000 / rate_);
}

void SdlSound::tone(int hz, int ms) {
  if (queuedMs() + ms > kMaxQueueMs) return;
  const std::vector<int16_t> samples = squareWave(hz, ms, rate_, 6000);
  if (!samples.empty())
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

}  // namespace kit
