/*
 * Forwards drawing calls to a renderer that is looked up in a shared library on first use. The
 * lookup's outcome, pointer or reason, is kept for the rest of the process.
 */
#include "figure/plugin.h"

#include "kit/plugin.h"

namespace figure {

namespace {

constexpr const char* kPluginName = "flashkin-figure.so";
constexpr const char* kEntry = "flashkin_figure_renderer";

#ifdef FPK_FIGURE_PLUGIN
constexpr const char* kFallback = FPK_FIGURE_PLUGIN;
#else
constexpr const char* kFallback = nullptr;
#endif

struct Plugin {
  Renderer* renderer = nullptr;
  std::string why;
};

Plugin Load() {
  Plugin p;
  const kit::PluginEntry e = kit::FindPluginEntry(kPluginName, kEntry, kFallback);
  // The cast is unchecked: the signature must match the extern "C" entry in figure/cairo.cpp.
  if (e.fn != nullptr) p.renderer = reinterpret_cast<Renderer* (*)()>(e.fn)();
  else p.why = e.placeWithout.empty() ? e.loadError : e.placeWithout + ": no " + kEntry;
  return p;
}

}  // namespace

Renderer* LoadRendererPlugin(std::string& why) {
  // A failed load is kept too, so later calls report the same reason without trying again.
  static const Plugin plugin = Load();
  if (plugin.renderer == nullptr) why = plugin.why;
  return plugin.renderer;
}

bool PluginRenderer::Png(const Figure& f, std::string& bytes, std::string& why) {
  Renderer* r = LoadRendererPlugin(why);
  return r != nullptr && r->Png(f, bytes, why);
}

bool PluginRenderer::Svg(const Figure& f, std::string& bytes, std::string& why) {
  Renderer* r = LoadRendererPlugin(why);
  return r != nullptr && r->Svg(f, bytes, why);
}

}  // namespace figure
