// The graphics of a screen program's run, wired the same way in every program: the window or
// headless canvas the graph settings choose, its notices as console lines, saved pictures written
// through the file seam (whole or not at all), and its keys joined to the session's queue.
//
//   kit::GraphSettings gs = kit::readGraphSettings();
//   std::shared_ptr<kit::Graph> graph = common::OpenSessionGraph(s, gs);
//   std::shared_ptr<kit::Sound> sound = common::OpenSessionSound(s, gs);
//   s.atExit([&s, graph]() mutable { /* the program first */ common::CloseSessionGraph(s, graph); });
#pragma once
#include <memory>

#include "kit/graph/graph_setup.h"
#include "kit/session.h"

namespace common {

std::shared_ptr<kit::Graph> OpenSessionGraph(kit::Session& s, const kit::GraphSettings& gs);
// Takes the graph's keys out of the session's queue, then lets the graph go (graph is null after).
void CloseSessionGraph(kit::Session& s, std::shared_ptr<kit::Graph>& graph);
// The tones of the settings: silent, with the terminal bell for beeps, when off or no device opens.
std::shared_ptr<kit::Sound> OpenSessionSound(kit::Session& s, const kit::GraphSettings& gs);

}  // namespace common
