#include "common/decfile.h"

#include "common/format.h"

namespace common {

void ComputeChannelLayout(ChannelLayout& l) {
  l.firstChan = 1;
  l.chanEnd.fill(0);
  l.chanEnd[0] = 1;
  int step = 1;
  int lines = 14;
  for (int i = 1;; ++i) {
    int end = l.chanEnd[static_cast<std::size_t>(i - 1)] + step;
    l.chanEnd[static_cast<std::size_t>(i)] = static_cast<int16_t>(end);
    if (end < l.rawChannels) {
      if (end == 12 * step) {
        step *= 2;
        ++lines;
      }
      if (end + step > l.rawChannels) step = l.rawChannels - end;
    }
    if (end >= l.rawChannels || i == kMaxChan) {
      l.lastChan = static_cast<uint8_t>(i);
      break;
    }
  }
  l.linesPerRecord = static_cast<uint8_t>(lines);
}

struct DecFile::Reader {};
struct DecFile::Writer {};

DecFile::DecFile(DecMessageSink sink, SysFiles& fs) : sink_(std::move(sink)), fs_(fs) {
  common::ComputeChannelLayout(*this);
}
DecFile::~DecFile() {
  CloseDecRead();
  CloseDecWrite();
}

void DecFile::ComputeChannelLayout() { common::ComputeChannelLayout(*this); }
void DecFile::Message(DecMsg kind, std::string_view text) const {
  if (sink_) sink_(kind, text);
}
void DecFile::OpenDecRead() { CloseDecRead(); }
bool DecFile::ReadDecay(DecayRecord&) { return false; }
void DecFile::SkipDecay() {}
void DecFile::CloseDecRead() {
  reader_.reset();
  decReadOpen = false;
  nextDiskNr = 0;
  nextMrNr = 0;
}
void DecFile::ReadNextHeader() {}
void DecFile::Exhaust() { CloseDecRead(); }
bool DecFile::OpenDecWrite(int16_t) { return false; }
bool DecFile::WriteDecay(const DecayRecord&, bool) { return false; }
void DecFile::CloseDecWrite() {
  writer_.reset();
  decWriteOpen = false;
}

std::string FormatDecayId(int16_t disk, int16_t mr) {
  std::string s = std::to_string(disk) + "/" + std::to_string(mr);
  if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
  return s;
}

std::string FormatDecHeader(int linesPerRecord, int rawChannels) {
  std::string s = "ANFANG DER UEBERTRAGUNG\r\n" + std::to_string(linesPerRecord);
  AppendInt(s, rawChannels, 5);
  s += " 6\r\n\r\n";
  return s;
}

void AppendDecayText(std::string&, const ChannelLayout&, const DecayRecord&, bool) {}

}  // namespace common
