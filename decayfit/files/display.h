// The display constants and the palette of the log plot come from the rules both fit programs share.
#pragma once
#include "plotcore/plotrules.h"

namespace decayfit {

using plotcore::CompLine;
using plotcore::DisplayConsts;
using plotcore::kLn10;
using plotcore::Pix;
namespace colour = plotcore::colour;

}  // namespace decayfit
