/*
 * Turns the decays still ahead in an open reader into numbered pairs of plot files. Each record
 * becomes channel points, which are clipped, shifted and collected in memory; a pair is written
 * once its group of decays is complete. The reader's position carries over from one pair to the
 * next, so the caller skips to the first wanted decay beforehand.
 */
#include "tools/decexport/export.h"

#include "tools/decexport/plotfile.h"

namespace decexport {

std::vector<Channel> ChannelsOf(const common::ChannelLayout& layout, const common::DecayRecord& rec) {
  std::vector<Channel> chans;
  for (int i = layout.firstChan; i <= layout.lastChan; ++i) {
    // A channel spans the raw channels after the previous end up to its own, so firstChan must be
    // at least 1. Ends 96 and 100 give the mid time 98 dwell times and a divisor of 4.
    const int lo = layout.chanEnd[static_cast<size_t>(i - 1)];
    const int hi = layout.chanEnd[static_cast<size_t>(i)];
    chans.push_back({static_cast<float>(hi + lo) * rec.dwellTime / 2.0f,
                     rec.signal[static_cast<size_t>(i)] / static_cast<float>(hi - lo)});
  }
  return chans;
}

std::string WritePlots(common::DecReader& dec, const Geometry& g, int16_t toMr,
                       const std::function<void(std::string_view)>& show) {
  for (int fileNr = 1; dec.isOpen() && dec.nextMrNr() <= toMr; ++fileNr) {
    const std::string base = baseName(fileNr);
    show(base + ": ");
    PlotFile file(g.decaysPerPlot);
    int16_t index = 1;
    do {
      common::DecayRecord rec;
      // Curves added before the damage are still written below; the closed reader then ends the
      // outer loop.
      if (!dec.Read(rec)) break;  // a damaged decay ends the reader
      file.addCurve(clipCurve(ChannelsOf(dec.layout(), rec), g.clipDecades), curveOffset(g, index),
                    common::FormatDecayId(rec.diskNr, rec.mrNr));
      show("~");
      ++index;
    } while (index <= g.decaysPerPlot && dec.nextMrNr() <= toMr && dec.isOpen());
    if (file.curves() == 0) {
      // Its first decay was damaged: an older file of this name stays as it is.
      show("no curve readable, " + base + " not written");
      show("\n");
      break;
    }
    show("\n");
    // The data file goes first, so a failure at the legend leaves the new .DAT in place.
    if (!writeTextFile(base + ".DAT", file.dataText())) return base + ".DAT";
    if (!writeTextFile(base + ".LEG", file.legendFileText())) return base + ".LEG";
  }
  return {};
}

}  // namespace decexport
