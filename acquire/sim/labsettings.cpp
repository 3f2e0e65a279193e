/*
 * Turns "key = value" text into a LabSettings. Load reads the file and hands its text to Parse,
 * which looks up each key in the table from Keys() and lets the setter found there check and store
 * the number. Only a file that cannot be read makes Load fail; an unusable line is skipped, so the
 * result is the defaults with the usable lines on top. When a key is repeated, the last usable
 * line wins.
 */
#include "acquire/sim/labsettings.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/textscan.h"

namespace acquire::sim {

namespace {

// Strips '\r' too, so a file with CR LF line ends parses like one with LF. The result is a view
// into the caller's text. Blank input returns early, since substr with npos as its start would
// throw.
std::string_view Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Infinity and NaN are refused here because the setters would not stop them all: infinity passes v
// > 0, and the setters made by any() store whatever they get.
bool Number(std::string_view t, double& v) {
  return common::ParseDecimal(t.data(), t.size(), v) && std::isfinite(v);
}

// Each key and how its value is stored; the lambdas refuse values outside sensible ranges.
using Setter = std::function<bool(LabSettings&, double)>;
std::vector<std::pair<const char*, Setter>> Keys() {
  // The member pointer is captured by value, so the setter still works after Keys() has returned.
  // The comma expression stores v and yields true.
  auto positive = [](double LabSettings::*f) {
    return Setter([f](LabSettings& s, double v) { return v > 0 ? (s.*f = v, true) : false; });
  };
  auto nonNegative = [](double LabSettings::*f) {
    return Setter([f](LabSettings& s, double v) { return v >= 0 ? (s.*f = v, true) : false; });
  };
  auto any = [](double LabSettings::*f) { return Setter([f](LabSettings& s, double v) { return s.*f = v, true; }); };
  auto integer = [](int LabSettings::*f, double hi) {
    return Setter([f, hi](LabSettings& s, double v) {
      // The range is checked before the cast, because converting a double that does not fit an int
      // is undefined. 2.5 is refused since floor(2.5) is 2.
      if (v < 0 || v > hi || v != std::floor(v)) return false;
      s.*f = static_cast<int>(v);
      return true;
    });
  };
  return {
      {"seed", [](LabSettings& s, double v) {
         // 4294967295 is the largest uint32_t, and a double holds every whole number up to it
         // exactly, so no seed is rounded.
         if (v < 0 || v > 4294967295.0 || v != std::floor(v)) return false;
         s.seed = static_cast<uint32_t>(v);
         return true;
       }},
      {"room_K", positive(&LabSettings::roomK)},
      {"ambient_mbar", positive(&LabSettings::ambientMbar)},
      {"overflow_open", [](LabSettings& s, double v) {
         if (v != 0 && v != 1) return false;
         s.overflowOpen = v == 1;
         return true;
       }},
      {"sat_mbar_per_sccm", nonNegative(&LabSettings::satMbarPerSccm)},
      {"sat_tau_s", positive(&LabSettings::satTauS)},
      {"flow_tau_s", positive(&LabSettings::flowTauS)},
      {"flow_noise_sccm", nonNegative(&LabSettings::flowNoiseSccm)},
      {"pressure_tau_s", positive(&LabSettings::pressureTauS)},
      {"pressure_noise_mbar", nonNegative(&LabSettings::pressureNoiseMbar)},
      {"bath_tau_s", positive(&LabSettings::bathTauS)},
      {"cell_tau_s", positive(&LabSettings::cellTauS)},
      {"cell_gain", any(&LabSettings::cellGain)},
      {"cell_offset_K", any(&LabSettings::cellOffsetK)},
      {"ohq_offset_K", any(&LabSettings::ohqOffsetK)},
      {"reakt_offset_K", any(&LabSettings::reaktOffsetK)},
      {"temp_noise_K", nonNegative(&LabSettings::tempNoiseK)},
      {"ad_noise_counts", nonNegative(&LabSettings::adNoiseCounts)},
      {"conversion_us", integer(&LabSettings::conversionUs, 10000)},
      {"mux_settle_ms", integer(&LabSettings::muxSettleMs, 10000)},
      {"poll_step_us", integer(&LabSettings::pollStepUs, 1000000)},
      {"a0_per_s", nonNegative(&LabSettings::a0)},
      {"k1_cm3_per_s", nonNegative(&LabSettings::k1)},
      {"aS_cm3_per_s", nonNegative(&LabSettings::aS)},
      {"K23_cm3", nonNegative(&LabSettings::K23)},
      {"k3_per_s", nonNegative(&LabSettings::k3)},
      {"dS_cm3_per_s", nonNegative(&LabSettings::dS)},
      {"dR_cm3_per_s", nonNegative(&LabSettings::dR)},
      {"signal_scale", nonNegative(&LabSettings::signalScale)},
      {"background_per_s", nonNegative(&LabSettings::backgroundPerS)},
      {"false_trigger_prob", [](LabSettings& s, double v) {
         if (v < 0 || v > 1) return false;
         s.falseTriggerProb = v;
         return true;
       }},
  };
}

}  // namespace

LabSettings LabSettings::Parse(std::string_view text, const std::string& name, const MessageSink& sink) {
  LabSettings s;
  const auto keys = Keys();
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline ends at text.size(); pos then becomes size + 1 and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so a reported number matches the line in
    // the file.
    ++lineNo;
    // The comment is cut off before '=' is looked for, so a '#' can never be part of a key or
    // value.
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    auto bad = [&](const std::string& what) {
      if (sink) sink("lab settings " + name + ", line " + std::to_string(lineNo) + ": " + what);
    };
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      bad("expected key = value");
      continue;
    }
    const std::string key(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    const Setter* setter = nullptr;
    // setter points into keys, which therefore has to live as long as the loop over the lines.
    for (const auto& [k, f] : keys)
      if (key == k) setter = &f;
    if (setter == nullptr) {
      bad("unknown key '" + key + "'");
      continue;
    }
    double v = 0;
    // The setter writes to a copy, and s takes it over only after success, so a refused line
    // leaves no trace whatever the setter did.
    LabSettings trial = s;
    if (!Number(value, v) || !(*setter)(trial, v)) {
      bad("bad value '" + std::string(value) + "' for " + key);
      continue;
    }
    s = trial;
  }
  return s;
}

std::optional<LabSettings> LabSettings::Load(const std::string& path, const MessageSink& sink) {
  std::string text, why;
  const common::ReadStatus st = common::ReadRegularFile(path, text, &why);
  if (st != common::ReadStatus::ok) {
    // A lab other than the one asked for would measure something else: nothing starts.
    if (sink) sink("lab settings " + path + (st == common::ReadStatus::missing ? " not found" : ": " + why) +
                   " (FPK_LAB), acquire not started");
    return std::nullopt;
  }
  return Parse(text, path, sink);
}

}  // namespace acquire::sim
