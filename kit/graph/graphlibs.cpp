#include "kit/graph/internal/graphlibs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

namespace kit {

namespace {

constexpr const char* kPluginName = "flashkin-graph.so";
constexpr const char* kEntry = "flashkin_graph_libs";

std::atomic<GraphLibs*> linked{nullptr};
std::atomic<bool> loaded{false};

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
  GraphLibs* libs = nullptr;
  std::string reason;
};

Plugin Load() {
  Plugin p;
  // Beside the program; the test programs of a build find it in the build's bin folder.
  std::vector<std::string> places{ProgramFolder() + kPluginName};
#ifdef FPK_GRAPH_PLUGIN
  places.emplace_back(FPK_GRAPH_PLUGIN);
#endif
  for (const std::string& place : places) {
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      if (p.reason.empty()) p.reason = ::dlerror();
      continue;
    }
    auto entry = reinterpret_cast<GraphLibs* (*)()>(::dlsym(handle, kEntry));
    if (entry == nullptr) {
      p.reason = place + ": " + kEntry + " fehlt";
      ::dlclose(handle);
      continue;
    }
    p.libs = entry();  // stays loaded for the rest of the run
    p.reason.clear();
    return p;
  }
  return p;
}

}  // namespace

void useLinkedGraphLibs(GraphLibs* libs) { linked = libs; }

GraphLibs* loadGraphLibs(std::string& reason) {
  if (GraphLibs* l = linked.load()) {
    loaded = true;
    return l;
  }
  static const Plugin plugin = Load();
  if (plugin.libs == nullptr) {
    reason = plugin.reason;
    return nullptr;
  }
  loaded = true;
  return plugin.libs;
}

bool graphLibsLoaded() { return loaded; }

}  // namespace kit
