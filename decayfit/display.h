// The display constants and the palette of the log plot come from the rules both fit programs share.
#pragma once
#include "fitcore/plotrules.h"

namespace decayfit {

using fitcore::CompLine;
using fitcore::DisplayConsts;
using fitcore::kLn10;
using fitcore::Pix;
namespace colour = fitcore::colour;

}  // namespace decayfit
