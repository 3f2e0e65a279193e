/*
 * Ties a graph and its sound to a session; the notice and bell callbacks hold the session by
 * reference, so it must outlive them.
 */
#include "common/sessiongraph.h"

#include <string>
#include <string_view>

#include "common/sysfile.h"
#include "kit/cp437.h"

namespace common {

std::shared_ptr<kit::Graph> OpenSessionGraph(kit::Session& s, const kit::GraphSettings& gs) {
  auto backend = kit::makeGraphBackend(
      gs, [&s](const std::string& line) { s.screen.writeLine(line); }, WriteFileWhole, kit::unicodeToCp437);
  auto graph = std::make_shared<kit::Graph>(std::move(backend), gs.config);
  s.keys().addSource(&graph->keys());
  return graph;
}

void CloseSessionGraph(kit::Session& s, std::shared_ptr<kit::Graph>& graph) {
  // Goes before the reset because the source is a pointer into the graph; graph must not be null,
  // so a second call is not allowed.
  s.keys().removeSource(&graph->keys());
  // Drops this reference only: another copy of the pointer keeps the graph alive.
  graph.reset();
}

std::shared_ptr<kit::Sound> OpenSessionSound(kit::Session& s, const kit::GraphSettings& gs) {
  return kit::makeDeferredSound(gs.sound, [&s] { s.screen.write("\a"); });
}

}  // namespace common
