// The decay file's reader (common/decfile.h).
#include "common/decfile.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>

#include "common/internal/dectext.h"
#include "common/textscan.h"

namespace common {

namespace {

using dectext::CharsPrefix;
using dectext::kMarker;
using dectext::Low;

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

}  // namespace common
