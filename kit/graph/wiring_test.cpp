// The graphics layer joined to the text kit the way a program joins them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kit/clock.h"
#include "kit/cp437.h"
#include "kit/graph/graph_setup.h"
#include "testsupport/test_writer.h"
#include "kit/graph/internal/window_backend.h"
#include "kit/keyboard.h"
#include "kit/keyscript.h"
#include "testsupport/scopedenv.h"

namespace kit {
namespace {

// Everything but the key code stays zero, so the key arrives without modifiers.
void pushKeyDown(SDL_Keycode sym) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
}

TEST(GraphWiring, WaitingForEnterTakesItFromTheWindowOrTheTerminal) {
  fpk::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
  Graph g(std::make_unique<WindowBackend>(unicodeToCp437), GraphConfig{64, 48});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  FakeClock clock;
  Keyboard kb(clock);
  ScriptSource terminal;
  kb.addSource(&terminal);
  // The script fills the keyboard's script slot and is asked when a wait finds the buffer empty;
  // the window is a live source, drained by each pump(). That is why the first Enter can come from
  // the window while the script has nothing.
  kb.addSource(&g.keys());

  pushKeyDown(SDLK_RETURN);  // typed into the window
  EXPECT_EQ(kb.readKey(), charKey(13));
  terminal.add({charKey(13)});  // typed into the terminal
  EXPECT_EQ(kb.readKey(), charKey(13));

  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // Copies the UTF-8 bytes with their end mark; the window's code page function makes one key byte
  // of them.
  std::strcpy(t.text.text, "ä");
  SDL_PushEvent(&t);
  EXPECT_EQ(kb.readKey(), charKey(0x84));  // the text screen's code page
}

TEST(GraphWiring, PngPictureIsWrittenBeforeTheKeyboardWaits) {
  GraphSettings s;
  s.backend = "png";
  s.plotDir = "wired_plots";
  // Plots left by an earlier run must not influence the file name expected below.
  std::filesystem::remove_all(s.plotDir);
  std::vector<std::string> lines;
  Graph g(makeGraphBackend(s, [&](const std::string& l) { lines.push_back(l); }, plainFileWriter), GraphConfig{32, 32});
  FakeClock clock;
  Keyboard kb(clock);
  ScriptSource terminal({charKey(13)});
  kb.addSource(&terminal);
  // readKey() calls this hook before it takes a key, so the message is in lines by the time Enter
  // comes back.
  kb.setWaitHook([&] { g.waitingForInput(); });
  ASSERT_TRUE(g.enterGraphics());
  g.line(0, 0, 31, 31);
  EXPECT_EQ(kb.readKey(), charKey(13));
  EXPECT_EQ(lines, std::vector<std::string>{"Grafik gespeichert: wired_plots/plot0001.png"});
}

}  // namespace
}  // namespace kit
