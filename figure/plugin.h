// The cairo renderer (figure/cairo.h) as a plugin, flashkin-figure.so beside the program, loaded
// at the first figure drawn: a run that draws none never maps cairo and the libraries it brings
// (pictures, fonts, X11).
//
//   figure::PluginRenderer renderer;        // nothing loaded yet
//   renderer.Png(f, bytes, why);            // loads the plugin, or fails with the loader's reason
#pragma once
#include "figure/figure.h"

namespace figure {

class PluginRenderer : public Renderer {
 public:
  bool Png(const Figure& f, std::string& bytes, std::string& why) override;
  bool Svg(const Figure& f, std::string& bytes, std::string& why) override;
};

// The plugin's renderer, loaded once per process; null and the reason when it cannot be loaded.
Renderer* LoadRendererPlugin(std::string& why);

}  // namespace figure
