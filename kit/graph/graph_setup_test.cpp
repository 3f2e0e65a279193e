/*
 * Checks how settings are read from the environment and which backend the automatic choice ends up
 * with. Each test that depends on variables sets or unsets them through Settings, so the
 * surrounding shell cannot change the outcome. The last test draws real pictures into a folder
 * under the working directory and tells PNG from window by the files that appear.
 */
#include "kit/graph/graph_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "testsupport/test_writer.h"
#include "kit/graph/internal/window_backend.h"
#include "testsupport/scopedenv.h"

namespace kit {
namespace {

struct Env {
  const char* name;
  const char* value;  // nullptr = unset
};

// Settings for the time of a test: each variable gets its value back when the test ends.
class Settings {
 public:
  // Keeps one guard per variable: the first use of a name builds its ScopedEnv in place, and later
  // calls only change the value through it. Making a new guard each time would record a value set
  // by the test as the one to restore.
  void apply(std::initializer_list<Env> env) {
    for (const Env& e : env) {
      auto it = held_.find(e.name);
      if (it == held_.end()) held_.emplace(std::piecewise_construct, std::forward_as_tuple(e.name),
                                           std::forward_as_tuple(e.name, e.value));
      else it->second.Set(e.value);
    }
  }

 private:
  std::map<std::string, fpk::ScopedEnv> held_;
};

TEST(GraphSettingsTest, ReadFromTheEnvironmentWithDefaults) {
  Settings env;
  env.apply({{"FPK_GRAPHICS", nullptr}, {"FPK_PLOT_DIR", nullptr}, {"FPK_CANVAS", nullptr}, {"FPK_FONT", nullptr},
         {"FPK_SOUND", nullptr}});
  GraphSettings d = readGraphSettings();
  EXPECT_EQ(d.backend, "auto");
  EXPECT_EQ(d.plotDir, "plots");
  EXPECT_EQ(std::pair(d.config.width, d.config.height), std::pair(640, 480));
  EXPECT_EQ(d.config.fontFile, kDefaultFontFile);
  EXPECT_TRUE(d.sound);

  env.apply({{"FPK_GRAPHICS", "png"}, {"FPK_PLOT_DIR", "out/pics"}, {"FPK_CANVAS", "800x600"},
         {"FPK_FONT", "/x.ttf"}, {"FPK_SOUND", "off"}});
  GraphSettings s = readGraphSettings();
  EXPECT_EQ(s.backend, "png");
  EXPECT_EQ(s.plotDir, "out/pics");
  EXPECT_EQ(std::pair(s.config.width, s.config.height), std::pair(800, 600));
  EXPECT_EQ(s.config.fontFile, "/x.ttf");
  EXPECT_FALSE(s.sound);

  // Only these two variables change; the others still hold the values from the block above.
  // "teletype" is no known backend and "big" contains no x, so both fall back to the defaults.
  env.apply({{"FPK_GRAPHICS", "teletype"}, {"FPK_CANVAS", "big"}});
  GraphSettings bad = readGraphSettings();
  EXPECT_EQ(bad.backend, "auto");
  EXPECT_EQ(bad.config.width, 640);
}

TEST(GraphSettingsTest, CanvasSizes) {
  struct Case {
    const char* text;
    bool ok;
    int w, h;
  };
  // 16 is the smallest side accepted, hence 15 fails. "99999999x2" is refused for its eight digits
  // before any conversion, and "640*480" for lack of an x.
  const Case cases[] = {{"640x480", true, 640, 480}, {"1024X768", true, 1024, 768}, {"16x16", true, 16, 16},
                        {"15x480", false, 0, 0},     {"640x", false, 0, 0},         {"x480", false, 0, 0},
                        {"640*480", false, 0, 0},    {"-640x480", false, 0, 0},     {"99999999x2", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int w = 0, h = 0;
    EXPECT_EQ(parseCanvasSize(c.text, w, h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.text;
    }
  }
}

TEST(GraphSettingsTest, AutomaticChoiceWritesPngWithoutADisplay) {
  Settings env;
  env.apply({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}});
  ASSERT_FALSE(displayPresent());
  GraphSettings s;
  s.plotDir = "auto_plots";
  // The exact name plot0001.png is expected below, so pictures left by an earlier run must go
  // first.
  std::filesystem::remove_all(s.plotDir);
  std::vector<std::string> lines;
  Graph g(makeGraphBackend(s, [&](const std::string& l) { lines.push_back(l); }, plainFileWriter), GraphConfig{32, 32});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  g.line(0, 0, 31, 31);
  g.leaveGraphics();
  EXPECT_EQ(lines, std::vector<std::string>{"Grafik gespeichert: auto_plots/plot0001.png"});

  // SDL's offscreen driver opens a window without a real display, and setting the variable makes
  // displayPresent() true. A new backend is needed because the first one has already settled on
  // PNG. Its plot0001.png is still in the folder, so the check looks for the next number.
  env.apply({{"SDL_VIDEODRIVER", "offscreen"}});
  Graph w(makeGraphBackend(s, {}, plainFileWriter), GraphConfig{32, 32});
  ASSERT_TRUE(w.enterGraphics()) << w.errorText();
  w.line(0, 0, 31, 31);
  w.leaveGraphics();
  EXPECT_FALSE(std::filesystem::exists("auto_plots/plot0002.png"));  // shown in a window instead
}

}  // namespace
}  // namespace kit
