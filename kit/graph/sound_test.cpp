/*
 * Checks the square wave's samples and the choice between SDL and silent sound. Environment
 * variables select the SDL audio driver, so each must be set before makeSound looks for a device.
 */
#include "kit/graph/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/scopedenv.h"

namespace kit {
namespace {

TEST(SquareWave, LengthAndPeriodFollowFrequencyAndDuration) {
  const std::vector<int16_t> w = squareWave(1000, 3, 8000, 100);  // 8 samples per period
  ASSERT_EQ(w.size(), 24u);
  for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i], (i % 8) < 4 ? 100 : -100) << i;
  // 44100 * 77 / 1000 is 3395.7, and the integer division drops the fraction.
  EXPECT_EQ(squareWave(77, 77, 44100, 1).size(), 3395u);
  EXPECT_TRUE(squareWave(0, 50, 44100, 1).empty());
  EXPECT_TRUE(squareWave(440, -5, 44100, 1).empty());
}

TEST(SoundChoice, SdlWhenADeviceOpensElseSilentWithTheFallbackBell) {
  int bells = 0;
  fpk::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  {
    std::unique_ptr<Sound> s = makeSound(true, [&] { ++bells; });
    auto* sdl = dynamic_cast<SdlSound*>(s.get());
    ASSERT_NE(sdl, nullptr);
    sdl->tone(77, 77);
    sdl->tone(3333, 33);
    // The tones last 77 + 33 = 110 ms together; rounding down in the sample counts and in queuedMs
    // can only lower the figure.
    EXPECT_LE(sdl->queuedMs(), 110);
  }
  std::unique_ptr<Sound> off = makeSound(false, [&] { ++bells; });
  EXPECT_EQ(dynamic_cast<SdlSound*>(off.get()), nullptr);
  off->tone(440, 100);
  off->bell();
  audio.Set("no-such-driver");
  std::unique_ptr<Sound> none = makeSound(true, [&] { ++bells; });
  EXPECT_EQ(dynamic_cast<SdlSound*>(none.get()), nullptr);
  none->bell();
  // One bell comes from the disabled sound and one from the failed driver; the SDL sound never
  // calls its fallback.
  EXPECT_EQ(bells, 2);
}

// Looking for a device writes nothing on standard error, found or not (ALSA, for one, reports
// a missing card there by itself).
TEST(SoundChoice, SeekingADeviceIsQuiet) {
  for (const char* driver : {"", "alsa"}) {
    // The empty entry stands for an unset variable, which leaves the choice of driver to SDL.
    if (*driver != 0) setenv("SDL_AUDIODRIVER", driver, 1);
    else unsetenv("SDL_AUDIODRIVER");
    testing::internal::CaptureStderr();
    makeSound(true, {}).reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << driver;
  }
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace kit
