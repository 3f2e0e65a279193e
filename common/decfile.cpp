#include "common/decfile.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cerrno>
#include <climits>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/textscan.h"

namespace common {

namespace {

constexpr const char* kMarker = "ANFANG DER UEBERTRAGUNG";
constexpr int kCtrlZ = 26;

// Bytes of the first n characters of s: UTF-8 sequences count as one character when s is
// valid UTF-8, otherwise (old single-byte files) every byte is a character.
std::size_t CharsPrefix(std::string_view s, std::size_t n) {
  std::size_t i = 0, chars = 0;
  while (i < s.size() && chars < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || len > 4 || i + len > s.size()) return std::min(s.size(), n);
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return std::min(s.size(), n);
    i += len;
    ++chars;
  }
  return i;
}

bool Low(char c) { return static_cast<unsigned char>(c) <= 32; }

// Name as stored: codes 0..32 trimmed at both ends, at most 11 characters, never ending in a
// blank; the writer also turns inner control characters into blanks so that a name can never
// break a line.
std::string CutName(std::string_view name, bool blankControls) {
  while (!name.empty() && Low(name.front())) name.remove_prefix(1);
  std::string out(name.substr(0, CharsPrefix(name, kMaxNameLen)));
  if (blankControls) {
    for (char& c : out)
      if (Low(c)) c = ' ';
  }
  while (!out.empty() && Low(out.back())) out.pop_back();
  return out;
}

// A name trimmed at both ends as the reader gives it, cut as CutName cuts it.
void ShortenName(std::string& name) {
  name.resize(CharsPrefix(name, kMaxNameLen));
  while (!name.empty() && Low(name.back())) name.pop_back();
}

// A text of the largest float rounded to four digits ("3.403E38") still reads back.
bool StoreFloat(double x, float& out) {
  if (!std::isfinite(x) || std::fabs(x) > kFloatTextLimit) return false;
  out = static_cast<float>(std::clamp(x, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  return true;
}

void Eol(std::string& out) { out += "\r\n"; }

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

// Hands a decay just read to the caller: every field, but of the channels only first..last,
// so that the others keep what the caller had. Names are swapped, not copied.
void TakeDecay(DecayRecord& to, DecayRecord& from, std::size_t first, std::size_t last) {
  static_assert(sizeof(DecayRecord) == 728, "DecayRecord changed (size on x86-64): take its new fields over here");
  to.diskNr = from.diskNr;
  to.mrNr = from.mrNr;
  to.bgRate = from.bgRate;
  to.dwellTime = from.dwellTime;
  to.sweeps = from.sweeps;
  std::copy(from.signal.begin() + first, from.signal.begin() + last + 1, to.signal.begin() + first);
  std::copy(from.weight.begin() + first, from.weight.begin() + last + 1, to.weight.begin() + first);
  to.nameInert.swap(from.nameInert);
  to.nameOHq.swap(from.nameOHq);
  to.nameReakt.swap(from.nameReakt);
  to.nameScav.swap(from.nameScav);
  to.nameReakt3.swap(from.nameReakt3);
  to.blEnergie = from.blEnergie;
  to.blFrequ = from.blFrequ;
  to.flowZelle = from.flowZelle;
  to.pZelle = from.pZelle;
  to.TZelle = from.TZelle;
  to.startTime = from.startTime;
  to.cInert = from.cInert;
  to.cOHq = from.cOHq;
  to.cReakt = from.cReakt;
  to.cScav = from.cScav;
  to.cReakt3 = from.cReakt3;
}

}  // namespace

void ComputeChannelLayout(ChannelLayout& l) {
  l.firstChan = 1;
  l.chanEnd.fill(0);
  l.chanEnd[0] = 1;
  int step = 1;
  int lines = 14;
  for (std::size_t i = 1;; ++i) {
    int end = l.chanEnd[i - 1] + step;
    l.chanEnd[i] = static_cast<int16_t>(end);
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

ChannelLayout ChannelLayoutFor(int rawChannels) {
  ChannelLayout l;
  l.rawChannels = static_cast<int16_t>(rawChannels);
  ComputeChannelLayout(l);
  return l;
}

// ---- Reader

struct DecReader::Scan {
  TextScan in;
  DecayRecord next;  // the decay being read, kept so that its buffers are reused
  int64_t markOffset = -1;  // where the decay at the read position begins
  long markLine = 0;
};

DecReader::DecReader(DecMessageSink sink) : sink_(std::move(sink)), layout_(ChannelLayoutFor(kMaxRawChannels)) {}

DecReader::~DecReader() = default;

void DecReader::Message(DecMsg kind, std::string_view text) const {
  if (sink_) sink_(kind, text);
}

bool DecReader::Open(std::string name) {
  Close();
  name_ = std::move(name);
  damaged_ = false;
  headerRead_ = false;
  auto r = std::make_unique<Scan>();
  std::string why;
  if (!r->in.Open(name_, &why)) {
    // A missing file stays closed without a message; anything else is said.
    if (errno != ENOENT) Message(DecMsg::refusal, name_ + ": " + why);
    return false;
  }
  TextScan& in = r->in;
  bool found = false;
  while (!found && !in.AtEnd()) found = in.LineEquals(kMarker);
  if (!found || in.AtEnd()) {
    Message(DecMsg::format, "falsches Format: kein ANFANG DER UEBERTRAGUNG");
    return false;
  }
  long lines = 0, raw = 0;
  if (!in.Int(lines, LONG_MIN, LONG_MAX) || !in.Int(raw, LONG_MIN, LONG_MAX)) {
    Message(DecMsg::format, "falsches Format: lines per Record");
    return false;
  }
  in.SkipLine();
  if (lines < 0 || lines > 255) {
    Message(DecMsg::refusal, name_ + ": lines per Record " + std::to_string(lines) + " ausserhalb 0..255");
    return false;
  }
  if (raw < kMinRawChannels || raw > kMaxRawChannels) {
    Message(DecMsg::refusal, name_ + ": Kanalzahl " + std::to_string(raw) + " nicht lesbar (erlaubt " +
                                 std::to_string(kMinRawChannels) + ".." + std::to_string(kMaxRawChannels) + ")");
    return false;
  }
  layout_ = ChannelLayoutFor(static_cast<int>(raw));
  if (lines != layout_.linesPerRecord) {
    Message(DecMsg::format, "falsches Format: lines per Record");
    return false;
  }
  scan_ = std::move(r);
  headerRead_ = true;
  ReadNextHeader();
  return open_;
}

void DecReader::ReadNextHeader(bool quiet) {
  TextScan& in = scan_->in;
  scan_->markOffset = in.offset();
  scan_->markLine = in.line();
  in.SkipLine();
  if (in.SeekEof()) {
    Close();
    return;
  }
  long disk = 0, mr = 0;
  const long at = in.line();
  if (!in.Int(disk, LONG_MIN, LONG_MAX) || !in.Int(mr, LONG_MIN, LONG_MAX)) {
    if (!quiet) Message(DecMsg::refusal, name_ + ": Decay-Kopf fehlerhaft, " + in.error());
    Close();
    damaged_ = !quiet;
    return;
  }
  if (disk < 0 || disk > kMaxId || mr < 0 || mr > kMaxId) {
    if (!quiet)
      Message(DecMsg::refusal, name_ + ": Zeile " + std::to_string(at) + ": Decay-Nummer " +
                                   std::to_string(disk) + "/" + std::to_string(mr) + " ausserhalb 0..999");
    Close();
    damaged_ = !quiet;
    return;
  }
  in.SkipLine();
  nextDiskNr_ = static_cast<int16_t>(disk);
  nextMrNr_ = static_cast<int16_t>(mr);
  open_ = true;
}

bool DecReader::Read(DecayRecord& rec) {
  if (!open_) return false;
  TextScan& in = scan_->in;
  DecayRecord& t = scan_->next;  // filled completely before it replaces the caller's fields
  double v = 0;  // numbers of the file become floats; double carries them exactly enough
  long sweeps = 0;
  bool ok = in.Real(v) && StoreFloat(v * 0.000001, t.dwellTime);
  in.SkipLine();
  ok = ok && in.Int(sweeps, 0, INT16_MAX);
  t.sweeps = static_cast<int16_t>(sweeps);
  in.SkipLine();
  ok = ok && in.Real(v) && StoreFloat(v, t.bgRate);
  in.SkipLine();
  // The counts first, the divisions after in a loop of their own, where they overlap. The
  // blanks and line ends between counts are skipped by the next read.
  std::array<double, kMaxChan + 1> counts;
  ok = ok && in.Reals(&counts[layout_.firstChan], layout_.lastChan + 1u - layout_.firstChan);
  if (!ok) in.Fail("Zahl ausserhalb des Bereichs");
  if (ok && t.sweeps == 0) {  // no sweeps: no signal and no weight
    std::fill(t.signal.begin() + layout_.firstChan, t.signal.begin() + layout_.lastChan + 1, 0.0f);
    std::fill(t.weight.begin() + layout_.firstChan, t.weight.begin() + layout_.lastChan + 1, 0.0f);
  } else if (ok) {
    // Without branches, as StoreFloat would store them: a signal is always stored (counts
    // are within kFloatTextLimit, sweeps >= 1); a weight only from a positive denominator and
    // up to kFloatTextLimit (den is finite, so the quotient is positive or infinite).
    constexpr double kMax = FLT_MAX;
    const double n = t.sweeps;
    for (std::size_t i = layout_.firstChan; i <= layout_.lastChan; ++i) {
      t.signal[i] = static_cast<float>(std::clamp(counts[i] / n, -kMax, kMax));
      const double den = static_cast<double>(layout_.chanEnd[i] - layout_.chanEnd[i - 1]) * t.dwellTime * t.bgRate + t.signal[i];
      const double w = n / (den > 0 ? den : 1.0);
      t.weight[i] = den > 0 && w <= kFloatTextLimit ? static_cast<float>(std::min(w, kMax)) : 0.0f;
    }
  }
  auto readPair = [&](float& a, float& b) {
    return in.Real(v) && StoreFloat(v, a) && in.Real(v) && StoreFloat(v, b);
  };
  auto readOptional = [&](float& c, float missing) {
    if (in.SeekEoln()) {
      c = missing;
      return true;
    }
    return in.Real(v) && StoreFloat(v, c);
  };
  ok = ok && readPair(t.blEnergie, t.blFrequ) && readOptional(t.flowZelle, 10000.0f);
  in.SkipLine();
  ok = ok && readPair(t.pZelle, t.TZelle) && readOptional(t.startTime, 0.0f);
  in.SkipLine();
  const std::pair<float*, std::string*> gases[] = {{&t.cInert, &t.nameInert},
                                                   {&t.cOHq, &t.nameOHq},
                                                   {&t.cReakt, &t.nameReakt},
                                                   {&t.cScav, &t.nameScav},
                                                   {&t.cReakt3, &t.nameReakt3}};
  for (const auto& [conc, name] : gases) {
    ok = ok && in.Real(v) && StoreFloat(v, *conc);
    in.RestOfLine(*name, 4 * kMaxNameLen);  // enough bytes for 11 UTF-8 characters, trimmed
    ShortenName(*name);
  }
  if (!ok || in.failed()) {
    in.Fail("Zahl ausserhalb des Bereichs");
    Message(DecMsg::refusal, name_ + ": Decay " + std::to_string(nextDiskNr_) + "/" +
                                 std::to_string(nextMrNr_) + " fehlerhaft, " + in.error());
    Close();
    damaged_ = true;
    return false;
  }
  t.diskNr = nextDiskNr_;
  t.mrNr = nextMrNr_;
  TakeDecay(rec, t, layout_.firstChan, layout_.lastChan);
  ReadNextHeader();
  return true;
}

void DecReader::Skip() {
  if (!open_) return;
  TextScan& in = scan_->in;
  for (int i = 0; i < layout_.linesPerRecord - 2; ++i) {
    if (!in.SkipLine()) {
      Message(DecMsg::refusal, name_ + ": Decay " + std::to_string(nextDiskNr_) + "/" +
                                   std::to_string(nextMrNr_) + " unvollstaendig (Dateiende)");
      Close();
      damaged_ = true;
      return;
    }
  }
  ReadNextHeader();
}

DecayMark DecReader::Mark() const {
  if (!open_) return {};
  return {scan_->markOffset, scan_->markLine, nextDiskNr_, nextMrNr_};
}

bool DecReader::OpenAt(const DecayMark& m) {
  Open(name_);
  if (!open_ || m.offset < 0) return false;
  if (scan_->markOffset == m.offset && nextDiskNr_ == m.diskNr && nextMrNr_ == m.mrNr) return true;
  // The header is read again there, quietly: whatever the file now holds at that place is
  // judged by its identifier, and a mismatch starts the file over.
  if (scan_->in.SeekTo(m.offset, m.line)) {
    ReadNextHeader(true);
    if (open_ && nextDiskNr_ == m.diskNr && nextMrNr_ == m.mrNr) return true;
  }
  Open(name_);
  return false;
}

void DecReader::Close() {
  scan_.reset();
  open_ = false;
  nextDiskNr_ = 0;
  nextMrNr_ = 0;
}

// ---- Writer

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

std::string FormatDecayId(int16_t disk, int16_t mr) {
  char buf[16];
  char* end = std::to_chars(buf, buf + sizeof buf, disk).ptr;
  *end++ = '/';
  end = std::to_chars(end, buf + sizeof buf, mr).ptr;
  const auto len = static_cast<std::size_t>(end - buf);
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
    AppendReal(out, static_cast<long double>(rec.sweeps) * rec.signal[i], 5, 0);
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
