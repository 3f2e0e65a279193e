/*
 * Checks how SDL key-down and text events become the kit's keys, then drives a real window through
 * a Graph. The key tests call the translation functions directly. The window tests push made-up
 * events into SDL's queue, fetch them through g.keys(), and read colours back from the window
 * surface with shownColour(). The last test names a video driver that does not exist and expects a
 * failure with a text.
 */
#include "kit/graph/internal/window_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/graph/graph.h"
#include "kit/graph/sdl_keys.h"
#include "testsupport/scopedenv.h"

namespace kit {
namespace {

TEST(SdlKeys, KeyDownEventsBecomeDosKeys) {
  struct Case {
    const char* name;
    int32_t sym;
    uint16_t mod;
    Key want;
  };
  auto shifted = [](Key k) { k.shift = true; return k; };
  const Case cases[] = {
      {"Enter", SDLK_RETURN, 0, charKey(13)},
      {"keypad Enter", SDLK_KP_ENTER, 0, charKey(13)},
      {"Esc", SDLK_ESCAPE, 0, charKey(27)},
      {"Backspace", SDLK_BACKSPACE, 0, charKey(8)},
      {"Tab", SDLK_TAB, 0, charKey(9)},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, shifted(extKey(ext::ShiftTab))},
      {"Up", SDLK_UP, 0, extKey(ext::Up)},
      {"PgDn", SDLK_PAGEDOWN, 0, extKey(ext::PgDn)},
      {"Home", SDLK_HOME, 0, extKey(ext::Home)},
      {"End", SDLK_END, 0, extKey(ext::End)},
      {"F1", SDLK_F1, 0, extKey(ext::F1)},
      {"F10", SDLK_F10, 0, extKey(ext::F10)},
      {"Shift+Right", SDLK_RIGHT, KMOD_RSHIFT, shifted(extKey(ext::Right))},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, extKey(ext::CtrlLeft)},
      {"Ctrl+PgUp", SDLK_PAGEUP, KMOD_RCTRL, extKey(ext::CtrlPgUp)},
      {"Alt+X", SDLK_x, KMOD_LALT, extKey(ext::AltX)},
      {"Ctrl+C", SDLK_c, KMOD_LCTRL, charKey(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Key k;
    ASSERT_TRUE(keyFromSdlKeyDown(c.sym, c.mod, k));
    EXPECT_EQ(k, c.want);
    // Shift is compared on its own, because Key's equality does not see it: the window test below
    // finds a shifted Down equal to the plain one.
    EXPECT_EQ(k.shift, c.want.shift);
  }
  Key k;
  EXPECT_TRUE(keyFromSdlKeyDown(SDLK_RETURN, KMOD_LCTRL, k));
  EXPECT_TRUE(k.ctrl);
  EXPECT_FALSE(keyFromSdlKeyDown(SDLK_a, 0, k));      // comes as text
  EXPECT_FALSE(keyFromSdlKeyDown(SDLK_LSHIFT, 0, k));  // a modifier alone is no key
}

TEST(SdlKeys, TextEventsBecomeCharacters) {
  // Stands in for a caller's code page: it knows one letter beyond ASCII. Passing {} instead gives
  // no conversion function at all.
  auto pcCodePage = [](char32_t c) { return c == U'ä' ? 0x84 : asciiKeyByte(c); };
  Key k;
  ASSERT_TRUE(keyFromSdlText("r", 0, {}, k));
  EXPECT_EQ(k, charKey('r'));
  ASSERT_TRUE(keyFromSdlText("R", KMOD_LSHIFT, {}, k));
  EXPECT_EQ(k, charKey('R'));
  EXPECT_FALSE(keyFromSdlText("ä", 0, {}, k));  // no code page given: ASCII only
  ASSERT_TRUE(keyFromSdlText("ä", 0, pcCodePage, k));
  EXPECT_EQ(k, charKey(0x84));
  EXPECT_FALSE(keyFromSdlText("x", KMOD_LALT, pcCodePage, k));  // Alt+X came as a key-down event
  // A character the code page lacks yields no key, and text of more than one character is refused
  // as a whole.
  EXPECT_FALSE(keyFromSdlText("€", 0, pcCodePage, k));
  EXPECT_FALSE(keyFromSdlText("ab", 0, pcCodePage, k));
}

// The real window on SDL's offscreen video driver: no display needed.
struct WindowTest : ::testing::Test {
  // A fixture member is built before the test body runs, so the variable is already set when
  // open() starts SDL's video.
  fpk::ScopedEnv video{"SDL_VIDEODRIVER", "offscreen"};
};

TEST_F(WindowTest, ShowsThePictureHidesInTextModeAndDeliversKeys) {
  auto owned = std::make_unique<WindowBackend>();
  // The Graph takes over the backend; this reference lets the test look into it and is valid as
  // long as g lives.
  WindowBackend& w = *owned;
  Graph g(std::move(owned), GraphConfig{160, 100});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  EXPECT_TRUE(w.shown());
  g.setColor(colour::LightRed);
  g.line(0, 50, 159, 50);
  // shownColour() sees what was last painted, not the canvas, so the line must reach the window
  // before the colours are checked.
  g.waitingForInput();
  EXPECT_EQ(w.shownColour(10, 50), colour::LightRed);
  EXPECT_EQ(w.shownColour(10, 20), colour::Black);

  // SDL_PushEvent copies the event, so one struct serves for both key-downs. In the text event the
  // zeroed rest of the buffer ends the string after 'r'.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  SDL_PushEvent(&e);
  e.key.keysym.sym = SDLK_DOWN;
  e.key.keysym.mod = KMOD_LSHIFT;
  SDL_PushEvent(&e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.text[0] = 'r';
  SDL_PushEvent(&t);
  Key k;
  ASSERT_TRUE(g.keys().poll(k));
  EXPECT_EQ(k, charKey(13));
  ASSERT_TRUE(g.keys().poll(k));
  EXPECT_EQ(k, extKey(ext::Down));
  EXPECT_TRUE(k.shift);
  ASSERT_TRUE(g.keys().poll(k));
  EXPECT_EQ(k, charKey('r'));
  // Three events gave three keys, in the order they were pushed, and nothing is left over.
  EXPECT_FALSE(g.keys().poll(k));

  g.leaveGraphics();
  EXPECT_FALSE(w.shown());
  ASSERT_TRUE(g.enterGraphics());  // the same window comes back, cleared
  EXPECT_TRUE(w.shown());
  // open() sets paintSoon_, which lets the next pump() paint without the 20 ms wait; the red line
  // from before must be gone.
  EXPECT_EQ(w.shownColour(10, 50), colour::Black);
}

// SDL_QUIT shares a branch of pump() with the window's own close event and comes out as an
// ordinary key in the queue.
TEST_F(WindowTest, ClosingTheWindowActsAsEsc) {
  Graph g(std::make_unique<WindowBackend>(), GraphConfig{64, 64});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  Key k;
  ASSERT_TRUE(g.keys().poll(k));
  EXPECT_EQ(k, charKey(27));
}

// SDL_InitSubSystem fails in open(), before any window is made, and the reason has to reach
// errorText().
TEST(WindowStart, WithoutAVideoDriverGraphicsFailsWithAReason) {
  fpk::ScopedEnv video("SDL_VIDEODRIVER", "no-such-driver");
  Graph g(std::make_unique<WindowBackend>());
  EXPECT_FALSE(g.enterGraphics());
  EXPECT_FALSE(g.errorText().empty());
}

}  // namespace
}  // namespace kit
