// The suite's plugins: a shared object beside the running program (test programs also find it
// at the build's bin folder), loaded once, and the address of its entry point. Header only, so
// libraries that link none of the kit can use it.
//
//   kit::PluginEntry e = kit::FindPluginEntry("flashkin-graph.so", "flashkin_graph_libs", fallback);
//   if (e.fn) auto libs = reinterpret_cast<GraphLibs* (*)()>(e.fn)();
#pragma once
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace kit {

// The folder of the running program, with a slash; empty when unknown.
inline std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct PluginEntry {
  void* fn = nullptr;         // the entry point; the plugin stays loaded for the rest of the run
  std::string loadError;      // why the first place that could not be loaded was not
  std::string placeWithout;   // the last place that loaded but has no such entry point
};

// Tries the program's folder, then fallback (may be null).
inline PluginEntry FindPluginEntry(const char* name, const char* entry, const char* fallback) {
  PluginEntry e;
  std::vector<std::string> places{ProgramFolder() + name};
  if (fallback != nullptr) places.emplace_back(fallback);
  for (const std::string& place : places) {
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      if (e.loadError.empty()) e.loadError = ::dlerror();
      continue;
    }
    if (void* fn = ::dlsym(handle, entry)) {
      e.fn = fn;
      return e;
    }
    e.placeWithout = place;
    ::dlclose(handle);
  }
  return e;
}

}  // namespace kit
