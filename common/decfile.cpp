#include "common/decfile.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <sys/stat.h>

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

// Lines per record and raw channel count that an existing file's header declares; false when
// the file holds no header a reader would find.
bool DeclaredLayout(const std::string& path, long& lines, long& raw) {
  TextScan in;
  if (!in.Open(path)) return false;
  bool found = false;
  while (!found && !in.AtEnd()) found = in.LineEquals(kMarker);
  return found && in.Int(lines, LONG_MIN, LONG_MAX) && in.Int(raw, LONG_MIN, LONG_MAX);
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

struct DecFile::Reader {
  TextScan in;
  DecayRecord next;  // the decay being read, kept so that its buffers are reused
};

struct DecFile::Writer {
  explicit Writer(SysFiles& fs) : out(fs) {}
  OutFile out;
  std::string text;  // reused buffer for one decay
};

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

void DecFile::OpenDecRead() {
  CloseDecRead();
  auto r = std::make_unique<Reader>();
  if (!r->in.Open(decReadName)) return;  // missing: stays closed, no message
  TextScan& in = r->in;
  bool found = false;
  while (!found && !in.AtEnd()) found = in.LineEquals(kMarker);
  if (!found || in.AtEnd()) {
    Message(DecMsg::format, "falsches Format: kein ANFANG DER UEBERTRAGUNG");
    return;
  }
  long lines = 0, raw = 0;
  if (!in.Int(lines, LONG_MIN, LONG_MAX) || !in.Int(raw, LONG_MIN, LONG_MAX)) {
    Message(DecMsg::format, "falsches Format: lines per Record");
    return;
  }
  in.SkipLine();
  if (lines < 0 || lines > 255) {
    Message(DecMsg::refusal, decReadName + ": lines per Record " + std::to_string(lines) + " ausserhalb 0..255");
    return;
  }
  if (raw < kMinRawChannels || raw > kMaxRawChannels) {
    Message(DecMsg::refusal, decReadName + ": Kanalzahl " + std::to_string(raw) + " nicht lesbar (erlaubt " +
                                 std::to_string(kMinRawChannels) + ".." + std::to_string(kMaxRawChannels) + ")");
    return;
  }
  rawChannels = static_cast<int16_t>(raw);
  ComputeChannelLayout();
  if (lines != linesPerRecord) {
    Message(DecMsg::format, "falsches Format: lines per Record");
    return;
  }
  reader_ = std::move(r);
  ReadNextHeader();
}

void DecFile::ReadNextHeader() {
  TextScan& in = reader_->in;
  in.SkipLine();
  if (in.SeekEof()) {
    CloseDecRead();
    return;
  }
  long disk = 0, mr = 0;
  const long at = in.line();
  if (!in.Int(disk, LONG_MIN, LONG_MAX) || !in.Int(mr, LONG_MIN, LONG_MAX)) {
    Message(DecMsg::refusal, decReadName + ": Decay-Kopf fehlerhaft, " + in.error());
    CloseDecRead();
    return;
  }
  if (disk < 0 || disk > kMaxId || mr < 0 || mr > kMaxId) {
    Message(DecMsg::refusal, decReadName + ": Zeile " + std::to_string(at) + ": Decay-Nummer " +
                                 std::to_string(disk) + "/" + std::to_string(mr) + " ausserhalb 0..999");
    CloseDecRead();
    return;
  }
  in.SkipLine();
  nextDiskNr = static_cast<int16_t>(disk);
  nextMrNr = static_cast<int16_t>(mr);
  decReadOpen = true;
}

bool DecFile::ReadDecay(DecayRecord& rec) {
  if (!decReadOpen) return false;
  TextScan& in = reader_->in;
  DecayRecord& t = reader_->next;  // filled completely before it replaces the caller's fields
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
  ok = ok && in.Reals(&counts[firstChan], lastChan + 1u - firstChan);
  if (!ok) in.Fail("Zahl ausserhalb des Bereichs");
  if (ok && t.sweeps == 0) {  // no sweeps: no signal and no weight
    std::fill(t.signal.begin() + firstChan, t.signal.begin() + lastChan + 1, 0.0f);
    std::fill(t.weight.begin() + firstChan, t.weight.begin() + lastChan + 1, 0.0f);
  } else if (ok) {
    // Without branches, as StoreFloat would store them: a signal is always stored (counts
    // are within kFloatTextLimit, sweeps >= 1); a weight only from a positive denominator and
    // up to kFloatTextLimit (den is finite, so the quotient is positive or infinite).
    constexpr double kMax = FLT_MAX;
    const double n = t.sweeps;
    for (std::size_t i = firstChan; i <= lastChan; ++i) {
      t.signal[i] = static_cast<float>(std::clamp(counts[i] / n, -kMax, kMax));
      const double den = static_cast<double>(chanEnd[i] - chanEnd[i - 1]) * t.dwellTime * t.bgRate + t.signal[i];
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
    Message(DecMsg::refusal, decReadName + ": Decay " + std::to_string(nextDiskNr) + "/" +
                                 std::to_string(nextMrNr) + " fehlerhaft, " + in.error());
    CloseDecRead();
    return false;
  }
  t.diskNr = nextDiskNr;
  t.mrNr = nextMrNr;
  TakeDecay(rec, t, firstChan, lastChan);
  ReadNextHeader();
  return true;
}

void DecFile::SkipDecay() {
  if (!decReadOpen) return;
  TextScan& in = reader_->in;
  for (int i = 0; i < linesPerRecord - 2; ++i) {
    if (!in.SkipLine()) {
      Message(DecMsg::refusal, decReadName + ": Decay " + std::to_string(nextDiskNr) + "/" +
                                   std::to_string(nextMrNr) + " unvollstaendig (Dateiende)");
      CloseDecRead();
      return;
    }
  }
  ReadNextHeader();
}

void DecFile::CloseDecRead() {
  reader_.reset();
  decReadOpen = false;
  nextDiskNr = 0;
  nextMrNr = 0;
}

bool DecFile::OpenDecWrite(int16_t n) {
  CloseDecWrite();
  struct stat st {};
  if (::stat(decWriteName.c_str(), &st) == 0 && st.st_size > 0) {
    // Decays of another layout, or after no header at all, could never be read back and would
    // hide every decay appended after them.
    long lines = 0, raw = 0;
    if (!DeclaredLayout(decWriteName, lines, raw) || lines != linesPerRecord || raw != rawChannels) {
      Message(DecMsg::refusal, decWriteName + ": kein Decay-File mit " + std::to_string(linesPerRecord) +
                                   " Zeilen pro Decay und " + std::to_string(rawChannels) +
                                   " Kanaelen, nichts angehaengt");
      return false;
    }
  } else {
    ChannelLayout check;
    check.rawChannels = n;
    common::ComputeChannelLayout(check);
    if (n < kMinRawChannels || n > kMaxRawChannels || check.linesPerRecord != linesPerRecord) {
      Message(DecMsg::refusal, decWriteName + ": Kanalzahl " + std::to_string(n) +
                                   " passt nicht zum Kanalschema, Datei nicht angelegt");
      return false;
    }
    std::string err;
    if (!WriteFileAtomic(decWriteName, FormatDecHeader(linesPerRecord, n), &err, fs_)) {
      Message(DecMsg::refusal, "Schreibfehler: " + err);
      return false;
    }
  }
  auto w = std::make_unique<Writer>(fs_);
  OutFile& out = w->out;
  if (!out.OpenAppend(decWriteName)) {
    Message(DecMsg::refusal, "Schreibfehler: " + out.error());
    return false;
  }
  // As on the old system, appending overwrites a character 26 near the end of the file;
  // decays written after it would otherwise be invisible to every reader.
  const int64_t size = out.size();
  if (size > 0) {
    unsigned char tail[128];
    const int64_t from = size > 128 ? size - 128 : 0;
    long got = fs_.PRead(out.fd(), tail, static_cast<std::size_t>(size - from), from);
    if (got < 0) {
      Message(DecMsg::refusal, "Schreibfehler: " + decWriteName + ": Lesen des Dateiendes fehlgeschlagen");
      return false;
    }
    for (long i = 0; i < got; ++i) {
      if (tail[i] == kCtrlZ) {
        if (!out.Truncate(from + i)) {
          Message(DecMsg::refusal, "Schreibfehler: " + out.error());
          return false;
        }
        break;
      }
    }
  }
  writer_ = std::move(w);
  decWriteOpen = true;
  return true;
}

bool DecFile::WriteDecay(const DecayRecord& rec, bool withStartTime) {
  if (!decWriteOpen) return false;
  const std::string id = std::to_string(rec.diskNr) + "/" + std::to_string(rec.mrNr);
  if (rec.diskNr < 0 || rec.diskNr > kMaxId || rec.mrNr < 0 || rec.mrNr > kMaxId || rec.sweeps < 0) {
    Message(DecMsg::refusal, decWriteName + ": Decay " + id + " nicht geschrieben: Nummer ausserhalb 0..999 "
                                            "oder Sweeps negativ");
    return false;
  }
  if (!Writable(*this, rec)) {
    Message(DecMsg::refusal, decWriteName + ": Decay " + id + " nicht geschrieben: Wert nicht endlich");
    return false;
  }
  std::string& text = writer_->text;
  text.clear();
  AppendDecayText(text, *this, rec, withStartTime);
  OutFile& out = writer_->out;
  const int64_t before = out.size();
  if (out.Write(text) && out.Sync()) return true;
  Message(DecMsg::refusal, decWriteName + ": Decay " + id + " nicht geschrieben: " + out.error());
  // Take a partial record back off so that the decays before it stay readable.
  if (out.size() != before) out.Truncate(before);
  CloseDecWrite();
  return false;
}

void DecFile::CloseDecWrite() {
  if (writer_ && !writer_->out.Close()) Message(DecMsg::refusal, "Schreibfehler: " + writer_->out.error());
  writer_.reset();
  decWriteOpen = false;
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
  out += FormatValueError(rec.blEnergie, 0);
  AppendReal(out, rec.blFrequ, 7, 2);
  out += FormatValueError(rec.flowZelle, 0);
  Eol(out);
  out += FormatValueError(rec.pZelle, 0);
  AppendReal(out, rec.TZelle, 7, 1);
  if (withStartTime) AppendReal(out, rec.startTime, 7, 3);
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
