// Helpers for the decay-file tests: realistic records, captured messages, file texts.
#pragma once
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/decfile.h"

namespace common::testing {

// A mono-exponential decay on a background, with whole-number totals as the scaler counts.
inline DecayRecord MakeDecay(const ChannelLayout& l, int16_t disk, int16_t mr, int16_t sweeps = 200) {
  DecayRecord r;
  r.diskNr = disk;
  r.mrNr = mr;
  // Matches the 1e-6 factors in the loop below, which turn channel ends into seconds; the two must
  // change together.
  r.dwellTime = 1e-6f;
  r.sweeps = sweeps;
  r.bgRate = 300;
  // The body reads chanEnd[i - 1], so firstChan has to be at least 1. Weights are left alone,
  // since DecReader::Read derives them from signal, bgRate and dwellTime.
  for (std::size_t i = l.firstChan; i <= l.lastChan; ++i) {
    const double width = l.chanEnd[i] - l.chanEnd[i - 1];
    const double mid = 0.5 * (l.chanEnd[i] + l.chanEnd[i - 1]) * 1e-6;
    // With 200 sweeps a channel of width 1 near time zero gets 200 * 2e5 * 1e-6 = 40 counts.
    // Taking off 30 in every seventh channel can push small totals below zero, and mr % 3 makes
    // neighbouring decays differ.
    const double total = std::round(sweeps * 2e5 * width * 1e-6 * std::exp(-800.0 * mid)) -
                         (i % 7 == 3 ? 30 : 0) - mr % 3;
    r.signal[i] = sweeps > 0 ? static_cast<float>(total / sweeps) : 0.0f;
  }
  r.nameInert = "He";
  r.nameOHq = "H2O";
  r.nameReakt = "Toluol";
  r.nameScav = "O2";
  r.nameReakt3 = "";
  r.blEnergie = 100;
  r.blFrequ = 2.5f;
  r.flowZelle = 1500;
  r.pZelle = 100;
  r.TZelle = 298.2f;
  // Steps of 1/8 are exact in a float: mr 1 gives 14.625.
  r.startTime = 14.5f + 0.125f * mr;
  r.cInert = 2.432e18f;
  r.cOHq = 1.5e15f;
  r.cReakt = 2.5e12f;
  r.cScav = 0;
  r.cReakt3 = 0;
  return r;
}

inline std::string DecayText(const ChannelLayout& l, const DecayRecord& r, bool withStartTime = true) {
  std::string s;
  AppendDecayText(s, l, r, withStartTime);
  return s;
}

struct Messages {
  std::vector<std::pair<DecMsg, std::string>> got;
  DecMessageSink sink() {
    // The sink holds a pointer to this object, which must stay in place as long as the sink is
    // used.
    return [this](DecMsg k, std::string_view line) { got.emplace_back(k, std::string(line)); };
  }
  std::string all() const {
    std::string s;
    for (const auto& [k, line] : got) s += (k == DecMsg::format ? "[format] " : "[refusal] ") + line + "\n";
    return s;
  }
};

// Binary mode keeps CR LF and character 26 as given; the temporary stream closes before the
// function returns.
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened yields an empty string, just as an empty file does.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads every decay of a file; messages go to msgs.
inline std::vector<DecayRecord> ReadAll(const std::string& path, Messages* msgs = nullptr) {
  DecFile dec(msgs ? msgs->sink() : DecMessageSink{});
  dec.decReadName = path;
  dec.OpenDecRead();
  std::vector<DecayRecord> out;
  DecayRecord r;
  // Damage ends the loop too, because DecReader::Read closes on failure; the decays before it are
  // still returned.
  while (dec.decReadOpen) {
    if (dec.ReadDecay(r)) out.push_back(r);
  }
  return out;
}

}  // namespace common::testing
