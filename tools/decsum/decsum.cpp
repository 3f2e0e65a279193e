/*
 * Sums a range of decays from one file into a single decay and adds it to an output file. The
 * arguments are checked first, then the reader skips to the first decay of the range, whose copy
 * becomes the sum and supplies the metadata. Each further decay is merged by AddDecay, and the
 * output is opened only after the whole range has been read, so a problem in the input leaves it
 * untouched. Messages of reader and writer pass through one sink, whose state decides which
 * additional message and exit code follow.
 */
#include "tools/decsum/decsum.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <sys/stat.h>

#include "common/decfile.h"
#include "common/format.h"
#include "common/usage.h"
#include "kit/stop.h"

namespace decsum {

namespace {

constexpr const char* kUsage =
    "Addiert Decays (und nimmt als Metadaten die ersten) aus einem *.dec-File.\r\n"
    "1. Parameter: Input-Datei (mit '.dec'),\r\n"
    "2. und 3. Parameter: Teilbereich (MR */von, */bis),\r\n"
    "4. Parameter: Output-Datei (mit Extension, neue Datei oder Append an bestehende)";

// from_chars accepts no plus sign, so a leading one is skipped. The whole text must be used up:
// 7.5 stops at the point and fails, as do an empty text and 40000, which does not fit 16 bits.
bool ParseMr(const std::string& s, int16_t& v) {
  const char* begin = s.data() + (s.size() > 1 && s[0] == '+' ? 1 : 0);
  auto res = std::from_chars(begin, s.data() + s.size(), v);
  return !s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Adds cur into sum: per-sweep means and background weighted by sweeps, in extended precision.
bool AddDecay(const common::ChannelLayout& l, common::DecayRecord& sum, const common::DecayRecord& cur) {
  const long double a = sum.sweeps, b = cur.sweeps, n = a + b;
  // The refusal comes before the sum is changed. Two decays without sweeps would divide by zero,
  // so their mean is set to 0.
  if (n > INT16_MAX) return false;
  auto mean = [&](float x, float y) { return n > 0 ? static_cast<float>((a * x + b * y) / n) : 0.0f; };
  for (std::size_t i = l.firstChan; i <= l.lastChan; ++i) sum.signal[i] = mean(sum.signal[i], cur.signal[i]);
  sum.bgRate = mean(sum.bgRate, cur.bgRate);
  sum.sweeps = static_cast<int16_t>(n);
  return true;
}

}  // namespace

int RunDecsum(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (auto rc = common::AnswerInfo(args, "decsum", std::string(kUsage) + "\n", out)) return *rc;
  if (args.size() < 4) {
    out << kUsage << "\n";
    return 0;
  }
  int16_t from = 0, to = 0;
  if (!ParseMr(args[1], from) || !ParseMr(args[2], to)) {
    err << "decsum: MR-Bereich '" << args[1] << "' '" << args[2] << "' ist nicht ganzzahlig (-32768..32767)\n";
    return 1;
  }
  // Tells whether the reader has already explained a problem, so that a general message is added
  // only when it was silent.
  bool readerSpoke = false;
  int refusals = 0;  // refused values, damaged records, files that cannot be read or written
  const common::DecMessageSink sink = [&](common::DecMsg kind, std::string_view line) {
    readerSpoke = true;
    refusals += kind == common::DecMsg::refusal ? 1 : 0;
    if (kind == common::DecMsg::format) {
      out << line << "\n";
    } else {
      err << "decsum: " << line << "\n";
    }
  };
  common::DecReader dec(sink);
  dec.Open(args[0]);
  if (!dec.isOpen()) {
    struct stat st {};
    if (refusals > 0) {
      // the reader has named the problem
    } else if (::stat(args[0].c_str(), &st) != 0 && errno == ENOENT) {
      err << "decsum: Input-Datei " << args[0] << " nicht gefunden\n";
    } else if (readerSpoke) {
      err << "decsum: " << args[0] << " ist kein lesbares Decay-File\n";
    } else {
      err << "decsum: " << args[0] << " enthaelt keine Decays\n";
    }
    return 1;
  }
  // A request to stop ends the run while reading; once the write has begun it is finished.
  auto stopped = [&] {
    if (kit::stopSignal() == 0) return false;
    err << "decsum: abgebrochen (Signal " << kit::stopSignal() << "), nichts geschrieben\n";
    return true;
  };
  while (dec.isOpen() && dec.nextMrNr() < from && kit::stopSignal() == 0) dec.Skip();
  if (stopped()) return kit::stopExitCode();
  if (!dec.isOpen()) {
    if (!readerSpoke) err << "decsum: kein Decay mit MR-Nummer ab " << from << " in " << args[0] << "\n";
    return 1;
  }
  common::DecayRecord cur, sum;
  if (!dec.Read(cur)) return 1;  // the reader has named the damage
  sum = cur;
  // The test looks at the decay read last, so the first one at or beyond to is still included:
  // with decays 5 and 8 and to = 7, both are added. If the first decay already reaches to, it is
  // written alone.
  while (cur.mrNr < to) {
    if (stopped()) return kit::stopExitCode();
    if (!dec.isOpen()) {
      if (!readerSpoke) err << "decsum: " << args[0] << " endet vor einem Decay mit MR-Nummer ab " << to << "\n";
      return 1;
    }
    if (!dec.Read(cur)) return 1;
    if (!AddDecay(dec.layout(), sum, cur)) {
      err << "decsum: Summe der Sweeps ueber 32767 bei Decay " << cur.diskNr << "/" << cur.mrNr << "\n";
      return 1;
    }
  }
  dec.Close();
  if (stopped()) return kit::stopExitCode();
  // The new file's header declares the input's raw channel count, so it reads back.
  common::DecWriter sumFile(sink);
  if (!sumFile.Open(args[3], dec.layout().rawChannels) || !sumFile.Write(sum, true)) return 1;
  // The result of Close is not looked at here; a failure shows as a refusal counted by the sink
  // during the call.
  const int before = refusals;
  sumFile.Close();
  return refusals > before ? 1 : 0;
}

}  // namespace decsum
