// Pictures only where they show something: a backend that writes every picture to a file is
// wrapped so that a blank screen (every pixel colour 0) is never handed on when the program
// waits or returns to text mode. The graphics check at start-up enters and leaves graphics mode
// without drawing; with this filter it leaves no empty file behind and announces none.
//
//   auto backend = kit::makeGraphBackend(settings, notice);
//   if (decayfit::WritesPictureFiles(settings)) backend = decayfit::SkipBlankPictures(std::move(backend));
#pragma once
#include <memory>

#include "kit/graph/backend.h"
#include "kit/graph/graph_setup.h"

namespace decayfit {

// True when the chosen backend writes picture files (PNG, or automatic without a display).
bool WritesPictureFiles(const kit::GraphSettings& settings);
std::unique_ptr<kit::GraphBackend> SkipBlankPictures(std::unique_ptr<kit::GraphBackend> inner);

}  // namespace decayfit
