// The parts of graphics and sound that need the window, sound, font and picture libraries. They
// are built into a plugin of their own (flashkin-graph.so beside the program) that is loaded
// when a window, a tone, a glyph or a picture is first wanted, so that a run that needs none of
// them (the batch modes, --help) never maps those libraries.
//
//   std::string why;
//   if (kit::GraphLibs* libs = kit::loadGraphLibs(why)) window = libs->makeWindow(toKeyByte, "Grafik");
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kit/graph/backend.h"
#include "kit/graph/canvas.h"
#include "kit/graph/font.h"
#include "kit/graph/sdl_keys.h"
#include "kit/graph/sound.h"

namespace kit {

// One TrueType face rasterised into 8x8 cells.
class FontFace {
 public:
  virtual ~FontFace() = default;
  // False when the face has no glyph for c (or c is a blank); g is then left as it is.
  virtual bool render(char32_t c, Font::Glyph& g) = 0;
};

class GraphLibs {
 public:
  virtual ~GraphLibs() = default;
  virtual std::unique_ptr<GraphBackend> makeWindow(CharToKeyByte toKeyByte, std::string title) = 0;
  // Null and a reason when no audio device opens.
  virtual std::unique_ptr<Sound> openSound(std::string& reason) = 0;
  // Null and the German reason when the font cannot be used.
  virtual std::unique_ptr<FontFace> openFont(const std::string& file, std::string& error) = 0;
  virtual std::string encodePng(const Canvas& canvas, std::string& reason) = 0;
  virtual std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height) = 0;
};

// The libraries, loaded on the first call (once per process); null and the loader's reason
// when the plugin cannot be loaded. A program or test that links the plugin's code itself uses
// that instead (useLinkedGraphLibs, called by the linked code at start).
GraphLibs* loadGraphLibs(std::string& reason);
void useLinkedGraphLibs(GraphLibs* libs);
// True once the plugin or linked code is in use (for checks that a run did without it).
bool graphLibsLoaded();

}  // namespace kit
