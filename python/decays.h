// Decay files for the Python module: every decay of a file through the decay reader, and
// decays appended through the decay writer, with the reader's and writer's own messages.
//
//   pyfpk::ReadOutcome r = pyfpk::ReadDecays("run.dec");
//   if (r.status == pyfpk::ReadStatus::damaged) Report(r.message, r.decays.size());
//   std::string why = pyfpk::AppendDecays("out.dec", r.decays);   // empty: all on disk
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/decfile.h"

namespace pyfpk {

// One decay with the raw channel count of the file it belongs to (its channel layout).
struct Decay {
  common::DecayRecord rec;
  int16_t rawChannels = common::kMaxRawChannels;
  std::string file;  // the file it was read from; empty for a new decay
  common::ChannelLayout Layout() const;  // computed from rawChannels
};

enum class ReadStatus : uint8_t {
  ok,        // every decay of the file was read
  missing,   // no such file
  notRead,   // not a decay file, or not a regular readable file
  damaged    // the decays before the damaged one are in `decays`
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::ok;
  std::vector<Decay> decays;
  std::string message;  // the reader's own lines (empty when ok)
};

ReadOutcome ReadDecays(const std::string& file);

// Appends the decays to file (created with a header for their layout when missing or empty)
// and syncs each to disk. All decays must share one raw channel count. Returns the writer's
// message when one was refused or not written (the decays before it are on disk); empty when
// every decay was written.
std::string AppendDecays(const std::string& file, const std::vector<Decay>& decays, bool withStartTime);

}  // namespace pyfpk
