// The steps of a person at a program in a real terminal, for the tests on tmuxrun.h: a fresh
// folder with the test's files, the program's options there, and a wait-then-keys step whose
// failure shows the screen.
//
//   const fs::path dir = kit::FreshFolder("decayfit-e2e", {testdata / "known.dec"});
//   kit::TmuxRun t(FPK_BIN_DIR "/decayfit", kit::AtTheTerminal(dir));
//   ASSERT_TRUE(kit::Step(t, "Files öffnen", {"Enter"}));
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/scopedenv.h"
#include "testsupport/tmuxrun.h"

namespace kit {

// A folder of that name in the test's scratch folder, empty but for copies of files.
inline std::filesystem::path FreshFolder(const std::string& name, const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path dir = std::filesystem::current_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& f : files) std::filesystem::copy_file(f, dir / f.filename());
  return dir;
}

// A screen program started in dir with its pictures as PNG files and no sound.
inline TmuxOptions AtTheTerminal(const std::filesystem::path& dir) {
  return {.term = "xterm-256color", .dir = dir.string(), .env = {"FPK_GRAPHICS=png", "FPK_SOUND=off"}};
}

// Settings a caller may have exported while the test runs: TmuxRun keeps them from the program.
struct ExportedSettings {
  fpk::ScopedEnv keyScript{"FPK_KEYS", "/nonexistent/keys"};
  fpk::ScopedEnv fakeClock{"FPK_CLOCK", "fake"};
};

// Waits until the screen shows wait, then sends keys.
inline ::testing::AssertionResult Step(TmuxRun& t, const std::string& wait, const std::vector<std::string>& keys = {},
                                       int timeoutMs = 10000) {
  if (!t.waitFor(wait, timeoutMs)) return ::testing::AssertionFailure() << "waiting for: " << wait << "\n" << t.screen();
  if (!keys.empty()) t.keys(keys);
  return ::testing::AssertionSuccess();
}

}  // namespace kit
