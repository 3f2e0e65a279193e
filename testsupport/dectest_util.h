// Helpers for the decay-file tests: records, captured messages, file texts.
#pragma once
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/decaysim.h"
#include "common/decfile.h"
#include "testsupport/textfiles.h"

namespace common::testing {

// The fixed record behind the golden decay file (common/decaysim.h).
using sim::MakeDecay;

inline std::string DecayText(const ChannelLayout& l, const DecayRecord& r, bool withStartTime = true) {
  std::string s;
  AppendDecayText(s, l, r, withStartTime);
  return s;
}

struct Messages {
  std::vector<std::pair<DecMsg, std::string>> got;
  DecMessageSink sink() {
    return [this](DecMsg k, std::string_view line) { got.emplace_back(k, std::string(line)); };
  }
  std::string all() const {
    std::string s;
    for (const auto& [k, line] : got) s += (k == DecMsg::format ? "[format] " : "[refusal] ") + line + "\n";
    return s;
  }
};

using fpk::WriteText;

inline std::string ReadText(const std::string& path) { return fpk::Slurp(path); }

// Reads every decay of a file; messages go to msgs.
inline std::vector<DecayRecord> ReadAll(const std::string& path, Messages* msgs = nullptr) {
  DecReader dec(msgs ? msgs->sink() : DecMessageSink{});
  dec.Open(path);
  std::vector<DecayRecord> out;
  DecayRecord r;
  while (dec.isOpen()) {
    if (dec.Read(r)) out.push_back(r);
  }
  return out;
}

}  // namespace common::testing
