#include "figure/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace figure {

namespace {

constexpr const char* kPluginName = "flashkin-figure.so";
constexpr const char* kEntry = "flashkin_figure_renderer";

// The folder of the running program, with a slash; empty when unknown.
std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Plugin {
  Renderer* renderer = nullptr;
  std::string why;
};

Plugin Load() {
  Plugin p;
  // Beside the program; the test programs of a build find it in the build's bin folder.
  std::vector<std::string> places{ProgramFolder() + kPluginName};
#ifdef FPK_FIGURE_PLUGIN
  places.emplace_back(FPK_FIGURE_PLUGIN);
#endif
  for (const std::string& place : places) {
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      if (p.why.empty()) p.why = ::dlerror();
      continue;
    }
    auto entry = reinterpret_cast<Renderer* (*)()>(::dlsym(handle, kEntry));
    if (entry == nullptr) {
      p.why = place + ": no " + kEntry;
      ::dlclose(handle);
      continue;
    }
    p.renderer = entry();  // stays loaded for the rest of the run
    p.why.clear();
    return p;
  }
  return p;
}

}  // namespace

Renderer* LoadRendererPlugin(std::string& why) {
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
