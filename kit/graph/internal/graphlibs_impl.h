// Inside the graphics plugin: the pieces its GraphLibs hands out.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kit/graph/internal/graphlibs.h"

namespace kit {

std::unique_ptr<FontFace> openFreeTypeFace(const std::string& file, std::string& error);
std::string encodePngWithLib(const Canvas& canvas, std::string& reason);
std::vector<Rgb> readPngRgbWithLib(const std::string& path, int& width, int& height);
// The plugin's one instance.
GraphLibs& pluginGraphLibs();

}  // namespace kit

// The entry point the loader looks up.
extern "C" kit::GraphLibs* flashkin_graph_libs();
