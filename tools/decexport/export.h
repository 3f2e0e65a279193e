// One export run of decexport over an open decay reader: every decay from the read position up
// to MR number toMr becomes a curve, decaysPerPlot curves to a file decs1, decs2, ...
//   common::DecReader dec(sink);  dec.Open("a.dec");
//   std::string failed = WritePlots(dec, geometry, 999, [&](std::string_view s) { show(s); });
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decfile.h"
#include "tools/decexport/curve.h"

namespace decexport {

// Mean counts per raw channel and sweep, and mid time, of channels firstChan..lastChan.
std::vector<Channel> ChannelsOf(const common::ChannelLayout& layout, const common::DecayRecord& rec);

// Writes the plot files into the current directory. show receives the progress text
// ("decs1: ", "~" per decay, "\n" after each file). A file that would hold no curve (its first
// decay is damaged) is not written, and show says so. Returns the name of a file that could
// not be written (the run stops there), or an empty text.
std::string WritePlots(common::DecReader& dec, const Geometry& g, int16_t toMr,
                       const std::function<void(std::string_view)>& show);

}  // namespace decexport
