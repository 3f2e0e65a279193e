// The graphics and sound of a program, chosen by the FPK_ settings:
//   FPK_GRAPHICS  auto (window when a display is present, else png) | window | png | headless
//   FPK_PLOT_DIR  folder of the PNG pictures (plots)
//   FPK_CANVAS    WIDTHxHEIGHT of the graphics screen (640x480)
//   FPK_FONT      TrueType font file of the graphics text (DejaVu Sans Mono)
//   FPK_SOUND     on | off (on)
//
//   kit::GraphSettings gs = kit::readGraphSettings();
//   kit::Graph graph(kit::makeGraphBackend(gs, [&](const std::string& line) { /* one screen line */ },
//                                          writeFile /* the program's file layer */, kit::unicodeToCp437),
//                    gs.config);
//   keyboard.addSource(&graph.keys());                       // window keys join the terminal's
//   keyboard.setWaitHook([&] { graph.waitingForInput(); });  // PNG written before each wait
//   keyboard.setPollHook([&] { graph.present(); });          // window follows live drawing
//   std::unique_ptr<kit::Sound> sound = kit::makeSound(gs.sound, [&] { /* terminal bell */ });
#pragma once
#include <memory>
#include <string>

#include "kit/graph/graph.h"
#include "kit/graph/png_backend.h"
#include "kit/graph/sdl_keys.h"
#include "kit/graph/sound.h"

namespace kit {

struct GraphSettings {
  std::string backend = "auto";
  std::string plotDir = "plots";
  GraphConfig config;
  bool sound = true;
};

// Reads the FPK_ variables; unknown or malformed values keep the defaults.
GraphSettings readGraphSettings();
// "640x480" -> 640, 480; each side 16..8192.
bool parseCanvasSize(const std::string& text, int& width, int& height);
// The backend named by settings.backend; the PNG backend stores its files through writer and
// reports them through notice, the window maps typed characters with toKeyByte (pass the text
// kit's code page, kit::unicodeToCp437).
std::unique_ptr<GraphBackend> makeGraphBackend(const GraphSettings& settings, NoticeSink notice, FileWriter writer,
                                               CharToKeyByte toKeyByte = {});
// True when a window system seems reachable (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER set).
bool displayPresent();

}  // namespace kit
