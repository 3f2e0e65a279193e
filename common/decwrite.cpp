// The decay file's writer (common/decfile.h): the end of an existing file examined through the
// file seam before each append.
#include "common/decfile.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/internal/dectext.h"

namespace common {

namespace {

using dectext::kMarker;

constexpr int kCtrlZ = 26;

// What the end of an existing decay file allows, found from its bytes through the seam.
struct FileEnd {
  bool header = false;      // a marker line followed by two numbers
  long lines = 0, raw = 0;  // what the header declares
  int64_t recordsEnd = -1;  // where the next decay may start; -1: the end is no decay end
  int64_t dataEnd = 0;      // before a character 26, else the file's size
  std::string missing;      // line ends the header lacks before the first decay
};

// Reads n bytes at offset (fewer at the end of the file); false on a read error.
bool ReadAt(SysFiles& fs, int fd, int64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    long r = fs.PRead(fd, out.data() + got, n - got, offset + static_cast<int64_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return true;
}

// Lines of text from begin on: [start, end of content) and the offset after the line end (CR LF,
// LF or a lone CR); the last line may have no line end (then next == size).
struct Line {
  std::size_t start, stop, next;
  bool ended;
};
std::vector<Line> SplitLines(std::string_view text, std::size_t begin) {
  std::vector<Line> lines;
  std::size_t i = begin;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    if (j == text.size()) {
      lines.push_back({i, j, j, false});
      break;
    }
    std::size_t next = j + 1;
    if (text[j] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lines.push_back({i, j, next, true});
    i = next;
  }
  return lines;
}

bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// An integer after blanks and line ends from pos on, as the reader takes it.
bool NextInt(std::string_view text, std::size_t& pos, long& v) {
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32) ++pos;
  std::size_t end = pos;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > 32) ++end;
  const char* b = text.data() + pos;
  if (end > pos && *b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, text.data() + end, v);
  const bool ok = end > pos && ec == std::errc() && ptr == text.data() + end;
  pos = end;
  return ok;
}

// Finds the header in the first bytes of a file: the marker line, then two numbers. Sets
// afterH2 to where the records begin (after the line of the numbers); false when the bytes end
// before that could be decided and more of the file may tell.
bool FindHeader(std::string_view head, bool whole, FileEnd& e, std::size_t& afterH2) {
  for (const Line& l : SplitLines(head, 0)) {
    if (!l.ended) return whole;  // a last line, maybe cut by the read
    if (head.substr(l.start, l.stop - l.start) != kMarker) continue;
    std::size_t pos = l.next;
    const bool numbers = NextInt(head, pos, e.lines) && NextInt(head, pos, e.raw);
    while (pos < head.size() && head[pos] != '\r' && head[pos] != '\n') ++pos;
    if (pos == head.size() && !whole) return false;
    if (!numbers) return true;
    if (pos == head.size()) {
      e.missing = "\r\n\r\n";  // the header ends after its numbers
      afterH2 = pos;
    } else {
      afterH2 = pos + (head[pos] == '\r' && pos + 1 < head.size() && head[pos + 1] == '\n' ? 2 : 1);
    }
    e.header = true;
    return true;
  }
  return whole;
}

// The end of the records in the bytes [tailFrom, tailFrom + tail.size()) at the end of the
// data, records beginning at region: false when these bytes do not decide it.
bool FindRecordsEnd(std::string_view tail, int64_t tailFrom, int64_t region, int linesPerRecord, FileEnd& e) {
  std::size_t begin = 0;
  if (tailFrom < region) {
    begin = static_cast<std::size_t>(region - tailFrom);
  } else if (tailFrom > region) {
    begin = tail.find_first_of("\r\n");  // the first line may be cut: start after it
    if (begin == std::string::npos) return false;
    begin += tail[begin] == '\r' && begin + 1 < tail.size() && tail[begin + 1] == '\n' ? 2 : 1;
  }
  std::vector<Line> lines = SplitLines(tail, begin);
  // A CR at the very end is half of a line end.
  if (!lines.empty() && !tail.empty() && tail.back() == '\r') lines.back().ended = false;
  std::size_t lastEmpty = lines.size();
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].ended && Blank(tail.substr(lines[i].start, lines[i].stop - lines[i].start))) {
      lastEmpty = i;
      break;
    }
  }
  int64_t boundary;
  std::size_t after;
  if (lastEmpty < lines.size()) {
    boundary = tailFrom + static_cast<int64_t>(lines[lastEmpty].next);
    after = lines.size() - lastEmpty - 1;
  } else if (tailFrom <= region) {
    boundary = region;  // no empty line after the header's numbers: the header lacks it
    after = lines.size();
    if (e.missing.empty()) e.missing = "\r\n";
  } else {
    return false;
  }
  if (!lines.empty() && !lines.back().ended && after > 0) --after;  // a line without its end is no line yet
  // A tail shorter than one decay is a torn decay; a longer one without an end is no decay.
  if (after < static_cast<std::size_t>(linesPerRecord)) e.recordsEnd = boundary;
  return true;
}

// Examines the header and the last decays of a file of size bytes, reading as little as
// decides it: the header within the first 1 MB, the end within the last 64 KB.
bool ExamineEnd(SysFiles& fs, int fd, int64_t size, int linesPerRecord, FileEnd& e) {
  constexpr int64_t kHead = 1 << 20, kTail = 1 << 16;
  std::string head;
  std::size_t afterH2 = std::string::npos;
  for (int64_t n = 4096;; n *= 16) {
    n = std::min({n, size, kHead});
    if (!ReadAt(fs, fd, 0, static_cast<std::size_t>(n), head)) return false;
    if (FindHeader(head, n == size || n == kHead, e, afterH2) || n == kHead || n == size) break;
  }
  if (!e.header) return true;
  std::string tail;
  for (int64_t n = 8192;; n *= 8) {
    n = std::min(n, kTail);
    const int64_t from = std::max<int64_t>(0, size - n);
    if (!ReadAt(fs, fd, from, static_cast<std::size_t>(size - from), tail)) return false;
    // Old files may end their data at a character 26: the records end before it.
    int64_t dataEnd = size;
    if (auto z = tail.find(static_cast<char>(kCtrlZ)); z != std::string::npos) {
      dataEnd = from + static_cast<int64_t>(z);
      tail.resize(z);
    }
    e.dataEnd = dataEnd;
    if (dataEnd < static_cast<int64_t>(afterH2)) return true;  // a 26 inside the header
    if (FindRecordsEnd(tail, from, static_cast<int64_t>(afterH2), linesPerRecord, e) || n == kTail || from == 0)
      return true;
  }
}

bool InRange(long double x) { return std::isfinite(x) && std::fabs(x) <= FLT_MAX; }

// Every number the writer puts into the file must read back as a float.
bool Writable(const ChannelLayout& l, const DecayRecord& r) {
  for (std::size_t i = l.firstChan; i <= l.lastChan; ++i)
    if (!InRange(static_cast<long double>(r.sweeps) * r.signal[i])) return false;
  const float plain[] = {r.bgRate,  r.blEnergie, r.blFrequ, r.flowZelle, r.pZelle, r.TZelle,
                         r.startTime, r.cInert,  r.cOHq,    r.cReakt,    r.cScav,  r.cReakt3};
  for (float x : plain)
    if (!InRange(x)) return false;
  return InRange(static_cast<long double>(r.dwellTime) * 1000000.0L);
}

}  // namespace

DecWriter::DecWriter(DecMessageSink sink, SysFiles& fs)
    : sink_(std::move(sink)), fs_(fs), layout_(ChannelLayoutFor(kMaxRawChannels)) {}

DecWriter::~DecWriter() { Close(); }

void DecWriter::Message(DecMsg kind, std::string_view text) const {
  if (sink_) sink_(kind, text);
}

bool DecWriter::Open(std::string name, int16_t rawChannels) {
  if (rawChannels < kMinRawChannels || rawChannels > kMaxRawChannels) {
    Message(DecMsg::refusal, name + ": Kanalzahl " + std::to_string(rawChannels) +
                                 " passt nicht zum Kanalschema, Datei nicht angelegt");
    return false;
  }
  auto out = std::make_unique<OutFile>(fs_);
  if (!out->OpenAppend(name)) {
    Message(DecMsg::refusal, out->notRegular() ? out->error() + ", nichts angehaengt" : "Schreibfehler: " + out->error());
    return false;
  }
  // The new file takes the writer's place while it is prepared; refused, it gives the place back.
  ChannelLayout layout = ChannelLayoutFor(rawChannels);
  std::string prefix;
  auto swap = [&] {
    std::swap(out_, out);
    std::swap(layout_, layout);
    std::swap(name_, name);
    std::swap(prefix_, prefix);
  };
  swap();
  // The header of a new or empty file goes in now; an existing file is checked now, so that a
  // file the decays cannot go to is refused before anything is written.
  bool ready = out_->Lock();
  if (!ready) Message(DecMsg::refusal, "Schreibfehler: " + out_->error());
  if (ready && !PrepareAppend()) {
    ready = false;
  } else if (ready && !out_->Sync()) {
    Message(DecMsg::refusal, "Schreibfehler: " + out_->error());
    ready = false;
  }
  if (ready && !out_->Unlock()) {
    Message(DecMsg::refusal, "Schreibfehler: " + out_->error());
    ready = false;
  }
  swap();
  if (!ready) return false;  // closing the new file drops its lock
  Close();
  swap();
  return true;
}

// Under the writer's lock: makes the end of the file the place for the next decay. An empty
// file gets its header; an existing one must declare this layout; a character 26 near the end
// and a torn last decay (its writer died before the decay was synced, so it was never reported
// saved) are cut off. Leaves in prefix_ what has to precede the next decay (line ends of a
// header that lost them). False with a message when the file cannot take decays.
bool DecWriter::PrepareAppend() {
  OutFile& out = *out_;
  const int lines = layout_.linesPerRecord;
  prefix_.clear();
  auto ioFailed = [&] {
    Message(DecMsg::refusal, "Schreibfehler: " + out.error());
    return false;
  };
  if (!out.RefreshSize()) return ioFailed();
  if (out.size() == 0) {
    if (out.Write(FormatDecHeader(lines, layout_.rawChannels))) return true;
    const std::string why = out.error();
    if (out.size() != 0) out.Truncate(0);
    Message(DecMsg::refusal, "Schreibfehler: " + why);
    return false;
  }
  FileEnd end;
  if (!ExamineEnd(fs_, out.fd(), out.size(), lines, end)) {
    Message(DecMsg::refusal, "Schreibfehler: " + name_ + ": Lesen des Dateiendes fehlgeschlagen");
    return false;
  }
  if (!end.header || end.lines != lines || end.raw != layout_.rawChannels) {
    // Decays of another layout, or after no header at all, could never be read back and would
    // hide every decay appended after them.
    Message(DecMsg::refusal, name_ + ": kein Decay-File mit " + std::to_string(lines) + " Zeilen pro Decay und " +
                                 std::to_string(layout_.rawChannels) + " Kanaelen, nichts angehaengt");
    return false;
  }
  if (end.recordsEnd < 0) {
    Message(DecMsg::refusal, name_ + ": Dateiende ist kein Decay-Ende, nichts angehaengt");
    return false;
  }
  if (end.recordsEnd < out.size()) {
    if (!out.Truncate(end.recordsEnd)) return ioFailed();
    // As on the old system, appending overwrites a character 26 near the end: that cut is no news.
    if (end.recordsEnd < end.dataEnd)
      Message(DecMsg::refusal, name_ + ": unvollstaendiges Decay am Dateiende abgeschnitten (" +
                                   std::to_string(end.dataEnd - end.recordsEnd) + " Bytes)");
  }
  prefix_ = end.missing;
  return true;
}

bool DecWriter::Write(const DecayRecord& rec, bool withStartTime) {
  if (!out_) return false;
  const std::string id = std::to_string(rec.diskNr) + "/" + std::to_string(rec.mrNr);
  if (rec.diskNr < 0 || rec.diskNr > kMaxId || rec.mrNr < 0 || rec.mrNr > kMaxId || rec.sweeps < 0) {
    Message(DecMsg::refusal, name_ + ": Decay " + id + " nicht geschrieben: Nummer ausserhalb 0..999 "
                                     "oder Sweeps negativ");
    return false;
  }
  if (!Writable(layout_, rec)) {
    Message(DecMsg::refusal, name_ + ": Decay " + id + " nicht geschrieben: Wert nicht endlich");
    return false;
  }
  OutFile& out = *out_;
  // Other programs may append to the same file: the end is looked at, and the decay written,
  // under the file's lock.
  if (!out.Lock()) {
    Message(DecMsg::refusal, name_ + ": Decay " + id + " nicht geschrieben: " + out.error());
    Close();
    return false;
  }
  if (!PrepareAppend()) {
    out.Unlock();
    Close();
    return false;
  }
  text_ = prefix_;
  AppendDecayText(text_, layout_, rec, withStartTime);
  const int64_t before = out.size();
  if (out.Write(text_) && out.Sync()) {
    // The decay is on disk; a lock that does not go away is dropped with the file.
    if (!out.Unlock()) {
      Message(DecMsg::refusal, "Schreibfehler: " + out.error());
      Close();
    }
    return true;
  }
  Message(DecMsg::refusal, name_ + ": Decay " + id + " nicht geschrieben: " + out.error());
  // Take a partial record back off so that the decays before it stay readable.
  if (out.size() != before) out.Truncate(before);
  out.Unlock();
  Close();
  return false;
}

void DecWriter::Close() {
  if (out_ && !out_->Close()) Message(DecMsg::refusal, "Schreibfehler: " + out_->error());
  out_.reset();
}

}  // namespace common
