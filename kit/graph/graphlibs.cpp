/*
 * Hands out one GraphLibs for the whole process, preferring linked code to the plugin. The static
 * in loadGraphLibs runs Load() once, even with several threads, and keeps a failure too, so later
 * calls repeat the same reason.
 */
#include "kit/graph/internal/graphlibs.h"

#include <atomic>
#include <mutex>

#include "kit/plugin.h"

namespace kit {

namespace {

constexpr const char* kPluginName = "flashkin-graph.so";
constexpr const char* kEntry = "flashkin_graph_libs";

// Constant-initialised, so useLinkedGraphLibs can store here while statics of other files are
// still being constructed.
std::atomic<GraphLibs*> linked{nullptr};
std::atomic<bool> loaded{false};

#ifdef FPK_GRAPH_PLUGIN
constexpr const char* kFallback = FPK_GRAPH_PLUGIN;
#else
constexpr const char* kFallback = nullptr;
#endif

struct Plugin {
  GraphLibs* libs = nullptr;
  std::string reason;
};

Plugin Load() {
  Plugin p;
  const PluginEntry e = FindPluginEntry(kPluginName, kEntry, kFallback);
  // The cast must match the exported function's signature; the compiler cannot check it.
  if (e.fn != nullptr) p.libs = reinterpret_cast<GraphLibs* (*)()>(e.fn)();
  else p.reason = e.placeWithout.empty() ? e.loadError : e.placeWithout + ": " + kEntry + " fehlt";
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
