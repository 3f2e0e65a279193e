/*
 * Moves decays between files and memory through the shared reader and writer. Both directions
 * gather the messages of the unit they use in a Lines object and hand them back as text. Reading
 * keeps the decays that came before a damaged one, and appending stops at the first decay that is
 * not written.
 */
#include "python/decays.h"

#include <cerrno>

#include "common/format.h"

namespace pyfpk {

common::ChannelLayout Decay::Layout() const { return common::ChannelLayoutFor(rawChannels); }

namespace {

// Collects the unit's lines as one message.
struct Lines {
  std::string text;
  // The sink keeps a pointer to this object, so a Lines must be declared before the reader or
  // writer that uses it and must not be moved.
  common::DecMessageSink Sink() {
    return [this](common::DecMsg, std::string_view line) {
      if (!text.empty()) text += '\n';
      text += line;
    };
  }
};

}  // namespace

ReadOutcome ReadDecays(const std::string& file) {
  ReadOutcome r;
  Lines lines;
  common::DecReader dec(lines.Sink());
  if (common::ProbeRegularFile(file) == common::ReadStatus::missing) {
    r.status = ReadStatus::missing;
    r.message = file + " not found";
    return r;
  }
  dec.Open(file);
  if (!dec.isOpen() && !lines.text.empty()) {  // a header-only file says nothing
    r.status = ReadStatus::notRead;
    r.message = lines.text;
    return r;
  }
  // One Decay serves the whole loop: layout and file name stay, Read fills the record, and
  // push_back stores a copy.
  Decay d;
  d.rawChannels = dec.layout().rawChannels;
  d.file = file;
  while (dec.isOpen()) {
    if (!dec.Read(d.rec)) break;
    r.decays.push_back(d);
  }
  if (dec.damaged()) {
    r.status = ReadStatus::damaged;
    r.message = lines.text;
  }
  return r;
}

std::string AppendDecays(const std::string& file, const std::vector<Decay>& decays, bool withStartTime) {
  if (decays.empty()) return {};
  Lines lines;
  common::DecWriter dec(lines.Sink());
  // The layouts are compared before Open, so a mixed list leaves the file untouched.
  const int16_t raw = decays.front().rawChannels;
  for (const Decay& d : decays)
    if (d.rawChannels != raw)
      return file + ": decays of different channel layouts (" + std::to_string(raw) + " and " +
             std::to_string(d.rawChannels) + " raw channels) cannot share a file";
  if (!dec.Open(file, raw)) return lines.text.empty() ? file + ": not opened" : lines.text;
  for (const Decay& d : decays) {
    if (!dec.Write(d.rec, withStartTime)) {
      dec.Close();
      return lines.text.empty() ? file + ": not written" : lines.text;
    }
  }
  // A torn decay cut off before the append is said too, but is no failure of it; a failed
  // close is.
  const size_t said = lines.text.size();
  dec.Close();
  return lines.text.size() > said ? lines.text.substr(said) : std::string();
}

}  // namespace pyfpk
