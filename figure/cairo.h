// The renderer of figures with cairo: PNG (for a quick look) and SVG (for a paper), each into
// memory, so that the program writes the bytes through its file seam. A library of its own, so
// that only a program that draws figures needs cairo.
#pragma once
#include "figure/figure.h"

namespace figure {

class CairoRenderer : public Renderer {
 public:
  bool Png(const Figure& f, std::string& bytes, std::string& why) override;
  bool Svg(const Figure& f, std::string& bytes, std::string& why) override;
};

}  // namespace figure
