/*
 * Runs the blank-picture filter around a real PNG backend and checks both the notices and the
 * files on disk, then checks by a table which settings count as writing files. The first test goes
 * through graphics mode twice, blank and then with a line, on one graph.
 */
#include "decayfit/plotbackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/graph/graph.h"
#include "kit/graph/png_backend.h"

namespace decayfit {
namespace {

namespace fs = std::filesystem;

TEST(PlotBackend, ABlankScreenIsNeitherWrittenNorAnnounced) {
  // Declared before the graph, since the callback holds a reference to it.
  std::vector<std::string> notices;
  kit::Graph g(SkipBlankPictures(std::make_unique<kit::PngBackend>("pics", [&](const std::string& l) {
    notices.push_back(l);
  })));
  // The start-up check: in and out of graphics mode without drawing.
  ASSERT_TRUE(g.enterGraphics());
  g.waitingForInput();
  g.leaveGraphics();
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(fs::exists("pics/plot0001.png"));
  // A plot is written once, and numbering starts at 1.
  ASSERT_TRUE(g.enterGraphics());
  g.line(0, 0, 10, 10);
  g.waitingForInput();
  g.leaveGraphics();
  // Waiting and leaving both pass the filter now, yet one notice is expected. The number 0001
  // shows that the blank round used none up.
  EXPECT_EQ(notices, std::vector<std::string>{"Grafik gespeichert: pics/plot0001.png"});
  EXPECT_TRUE(fs::exists("pics/plot0001.png"));
}

TEST(PlotBackend, OnlyFileWritingBackendsAreFiltered) {
  struct Case {
    const char* backend;
    const char* display;
    bool files;
  } cases[] = {{"png", "", true}, {"auto", "", true}, {"auto", ":0", false}, {"window", "", false},
               {"headless", "", false}};
  for (const Case& c : cases) {
    // Cleared so that DISPLAY alone decides the "auto" cases. An empty DISPLAY counts as no
    // display.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", c.display, 1);
    kit::GraphSettings s;
    s.backend = c.backend;
    EXPECT_EQ(WritesPictureFiles(s), c.files) << c.backend << " DISPLAY=" << c.display;
  }
}

}  // namespace
}  // namespace decayfit
