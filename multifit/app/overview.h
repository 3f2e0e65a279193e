// The overview of " pT-Klasse einlesen": every decay of the file as a small circle on a scatter
// plot of ln(p) against T, and the selection window as a rectangle the user moves (arrow keys)
// and resizes (Shift+arrows) with a step that grows while keys come and decays while none do.
//
//   multifit::OverviewMap map{mem.overview, graph.maxX(), graph.maxY()};
//   multifit::RunOverview(graph, keys, dec, mem);   // mem.selection from the rectangle
#pragma once
#include <cmath>
#include <functional>
#include <string>

#include "common/decfile.h"
#include "kit/graph/graph.h"
#include "kit/keyboard.h"
#include "multifit/curves/curves.h"

namespace multifit {

// Pixels of the overview window: x = ln p, higher temperatures at the top.
struct OverviewMap {
  OverviewWindow ov;
  int maxX = 639, maxY = 479;
  int X(float p) const;
  int Y(float T) const;
  float P(int x) const;  // back from a column
  float T(int y) const;  // back from a row
};

struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

// The selection rectangle and its step. A key poll comes every kPollMs while no key is waiting;
// each empty poll lets the step decay by 0.9999, so it falls by a tenth in a second without keys.
class RubberBand {
 public:
  static constexpr int kPollMs = 1;
  explicit RubberBand(Frame f) : frame(f) {}
  Frame frame;
  float s = 22.0f;  // step as a real
  int n = 22;       // step in pixels
  // A key event: an arrow moves the frame by n (with Shift only the right and bottom edges);
  // then the step grows.
  void Key(const kit::Key& k);
  void Idle();  // a poll that found no key
};

// The selection window as a frame on the map, and back.
Frame FrameOf(const OverviewMap& m, const SelectionWindow& s);
SelectionWindow WindowOf(const OverviewMap& m, const Frame& f);

// Enters graphics mode, draws a circle of radius 2 for every decay of the open file with p > 0
// (read to its end), runs the rubber band until Enter and sets mem.selection from it; text mode
// again. False (nothing changed) when graphics cannot start. When the graph saves its pictures
// as files (no display), bounds gets the window's bounds as a line of text at the start and
// after every key, and the picture saved at the end shows the accepted rectangle.
bool RunOverview(kit::Graph& g, kit::Keyboard& keys, common::DecReader& dec, CurveMemory& mem,
                 const std::function<void(const std::string&)>& bounds = {});
// "Fenster: pLow 96  pHigh 104 mbar   Tlow 298  Thigh 305 K"
std::string BoundsText(const SelectionWindow& w);

}  // namespace multifit
