/*
 * Implements GraphLibs by forwarding to the window, sound, font and picture code, and offers the
 * single instance in two ways: registered at static initialisation when linked in, or through the
 * exported entry function when loaded as a plugin.
 */
#include "kit/graph/internal/graphlibs_impl.h"

#include "kit/graph/internal/window_backend.h"

namespace kit {

namespace {

class Libs : public GraphLibs {
 public:
  std::unique_ptr<GraphBackend> makeWindow(CharToKeyByte toKeyByte, std::string title) override {
    return std::make_unique<WindowBackend>(std::move(toKeyByte), std::move(title));
  }
  std::unique_ptr<Sound> openSound(std::string& reason) override { return SdlSound::open(reason); }
  std::unique_ptr<FontFace> openFont(const std::string& file, std::string& error) override {
    return openFreeTypeFace(file, error);
  }
  std::string encodePng(const Canvas& canvas, std::string& reason) override { return encodePngWithLib(canvas, reason); }
  std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height) override {
    return readPngRgbWithLib(path, width, height);
  }
};

// A program or test that links this code uses it directly instead of loading the plugin.
const bool kLinked = (useLinkedGraphLibs(&pluginGraphLibs()), true);

}  // namespace

// The local static is built on first call, so it is ready even when kLinked's initialiser asks for
// it.
GraphLibs& pluginGraphLibs() {
  static Libs libs;
  return libs;
}

}  // namespace kit

// C linkage keeps the name unmangled, so it must stay equal to kEntry in graphlibs.cpp.
extern "C" __attribute__((visibility("default"))) kit::GraphLibs* flashkin_graph_libs() { return &kit::pluginGraphLibs(); }
