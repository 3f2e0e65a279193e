/*
 * Builds the text of a decay file: channel layout, header and decays, each returned or appended as
 * a string, with no state kept between calls. A layout is computed first from the raw channel
 * count, and its channel range then steers how a decay is written. The line count worked out there
 * must equal the line ends AppendDecayText emits, so a change to one needs the other.
 */
#include "common/decfile.h"

#include <charconv>
#include <string>

#include "common/format.h"
#include "common/internal/dectext.h"

namespace common {

namespace {

using dectext::CharsPrefix;
using dectext::kMarker;
using dectext::Low;

// Name as stored: codes 0..32 trimmed at both ends, at most 11 characters, never ending in a
// blank; the writer also turns inner control characters into blanks so that a name can never
// break a line.
std::string CutName(std::string_view name, bool blankControls) {
  while (!name.empty() && Low(name.front())) name.remove_prefix(1);
  // Cutting can expose a blank, so the end is trimmed after it: "Cyclohexan Z" is cut to
  // "Cyclohexan " and stored as "Cyclohexan".
  std::string out(name.substr(0, CharsPrefix(name, kMaxNameLen)));
  if (blankControls) {
    for (char& c : out)
      if (Low(c)) c = ' ';
  }
  while (!out.empty() && Low(out.back())) out.pop_back();
  return out;
}

void Eol(std::string& out) { out += "\r\n"; }

}  // namespace

void ComputeChannelLayout(ChannelLayout& l) {
  l.firstChan = 1;
  l.chanEnd.fill(0);
  l.chanEnd[0] = 1;
  int step = 1;
  // Four lines of numbers, two of signals (channels 1..5 and 6..11), two of conditions, five gases
  // and the separator. Each width doubling adds six channels, hence one line.
  int lines = 14;
  for (std::size_t i = 1;; ++i) {
    int end = l.chanEnd[i - 1] + step;
    l.chanEnd[i] = static_cast<int16_t>(end);
    if (end < l.rawChannels) {
      if (end == 12 * step) {
        step *= 2;
        ++lines;
      }
      // The last channel takes only what is left. For 100 raw channels, end 96 doubles the width
      // to 16, which is clipped to 4, so channel 30 ends at 100.
      if (end + step > l.rawChannels) step = l.rawChannels - end;
    }
    if (end >= l.rawChannels || i == kMaxChan) {
      l.lastChan = static_cast<uint8_t>(i);
      break;
    }
  }
  l.linesPerRecord = static_cast<uint8_t>(lines);
}

ChannelLayout ChannelLayoutFor(int rawChannels) {
  ChannelLayout l;
  l.rawChannels = static_cast<int16_t>(rawChannels);
  ComputeChannelLayout(l);
  return l;
}

std::string FormatDecayId(int16_t disk, int16_t mr) {
  char buf[16];
  char* end = std::to_chars(buf, buf + sizeof buf, disk).ptr;
  *end++ = '/';
  end = std::to_chars(end, buf + sizeof buf, mr).ptr;
  const auto len = static_cast<std::size_t>(end - buf);
  // The length test keeps the unsigned subtraction from wrapping for longer texts.
  std::string s(len < 6 ? 6 - len : 0, ' ');
  s.append(buf, len);
  return s;
}

std::string FormatDecHeader(int linesPerRecord, int rawChannels) {
  std::string s = std::string(kMarker) + "\r\n" + std::to_string(linesPerRecord);
  AppendInt(s, rawChannels, 5);
  s += " 6\r\n\r\n";
  return s;
}

void AppendDecayText(std::string& out, const ChannelLayout& layout, const DecayRecord& rec, bool withStartTime) {
  AppendInt(out, rec.diskNr, 5);
  AppendInt(out, rec.mrNr, 5);
  Eol(out);
  AppendReal(out, static_cast<long double>(rec.dwellTime) * 1000000.0L, 4, 0);
  Eol(out);
  AppendInt(out, rec.sweeps, 4);
  Eol(out);
  AppendReal(out, rec.bgRate, 5, 0);
  Eol(out);
  out += "      ";
  for (std::size_t i = layout.firstChan; i <= layout.lastChan; ++i) {
    out += ' ';
    // The file holds totals over all sweeps, not means: 10 sweeps of mean 2.5 give 25.
    AppendReal(out, static_cast<long double>(rec.sweeps) * rec.signal[i], 5, 0);
    // The blank field above stands in for index 0, so lines break after channels 5, 11, 17. A full
    // last line gets just one line end.
    if ((i + 1) % 6 == 0 || i == layout.lastChan) Eol(out);
  }
  // A number after another on its line keeps a blank before it even when its text fills the
  // field (a start time of 100 h), or the reader would take the two as one.
  const auto field = [&out](float x, int width, int decimals) {
    const std::string text = FormatReal(x, width, decimals);
    if (static_cast<int>(text.size()) >= width && text.front() != ' ') out += ' ';
    out += text;
  };
  out += FormatValueError(rec.blEnergie, 0);
  field(rec.blFrequ, 7, 2);
  out += FormatValueError(rec.flowZelle, 0);
  Eol(out);
  out += FormatValueError(rec.pZelle, 0);
  field(rec.TZelle, 7, 1);
  if (withStartTime) field(rec.startTime, 7, 3);
  Eol(out);
  // The file carries no labels, so this order alone tells the gases apart.
  const std::pair<float, const std::string*> gases[] = {{rec.cInert, &rec.nameInert},
                                                        {rec.cOHq, &rec.nameOHq},
                                                        {rec.cReakt, &rec.nameReakt},
                                                        {rec.cScav, &rec.nameScav},
                                                        {rec.cReakt3, &rec.nameReakt3}};
  for (const auto& [conc, name] : gases) {
    out += FormatValueError(conc, 0);
    out += ' ';
    out += CutName(*name, true);
    Eol(out);
  }
  Eol(out);
}

}  // namespace common
