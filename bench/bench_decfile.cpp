// Decay file speed: reading a file of 100,000 decays of 4096 raw channels end to end, and
// formatting the same decays into memory.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

#include "testsupport/decaysim.h"
#include "common/decfile.h"

namespace {

constexpr int kDecays = 100000;

// Measurements of 1 us channels with 200 sweeps, rates from 500/s to 2450/s and as many reactant
// concentrations.
const std::vector<common::DecayRecord>& Decays() {
  // Built once, on the first call, and shared by both benchmarks, which fetch it before their
  // timed loops.
  static const auto decays = [] {
    common::ChannelLayout l;
    common::ComputeChannelLayout(l);
    common::sim::SimParams p;
    p.truth[1] = 2e5L;
    p.dwellTime = 1e-6f;
    p.sweeps = 200;
    p.bgRate = 300;
    std::vector<common::DecayRecord> v(kDecays);
    for (int n = 0; n < kDecays; ++n) {
      common::DecayRecord& r = v[static_cast<size_t>(n)];
      r.diskNr = static_cast<int16_t>(n / 1000);
      r.mrNr = static_cast<int16_t>(n % 1000);
      common::sim::SetLabConditions(r, r.mrNr);
      r.startTime = 14.0f + 0.005f * static_cast<float>(r.mrNr);  // a time of day in hours
      // Concentration and rate both follow n % 40, so the rate rises linearly with the
      // concentration: n = 57 gives step 17, that is 3.4e14 and 1350/s. Set after
      // SetLabConditions, so this value stands.
      r.cReakt = 2e13f * static_cast<float>(n % 40);
      p.truth[2] = 500.0L + (n % 40) * 50.0L;
      // A seed for each decay, the same in every run, keeps the data repeatable.
      common::sim::SimulateDecay(p, l, static_cast<uint32_t>(n + 4711), r);
    }
    return v;
  }();
  return decays;
}

std::string FormatAll() {
  common::ChannelLayout l;
  common::ComputeChannelLayout(l);
  std::string text = common::FormatDecHeader(l.linesPerRecord, l.rawChannels);
  for (const auto& d : Decays()) common::AppendDecayText(text, l, d, true);
  return text;
}

const std::string& FilePath() {
  // Writes the file once per process; "wb" replaces one left by an earlier run.
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "bench_decfile.dec").string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    const std::string text = FormatAll();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_ReadDecayFile(benchmark::State& state) {
  const std::string& path = FilePath();
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  common::DecayRecord rec;
  for (auto _ : state) {
    common::DecReader dec;
    dec.Open(path);
    int n = 0;
    while (dec.isOpen()) n += dec.Read(rec) ? 1 : 0;
    // A short count is reported as an error, so the speed of a partial read does not pass as a
    // result.
    if (n != kDecays) state.SkipWithError("not every decay was read");
    benchmark::DoNotOptimize(rec);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * kDecays);
}
BENCHMARK(BM_ReadDecayFile)->Unit(benchmark::kMillisecond);

void BM_FormatDecays(benchmark::State& state) {
  common::ChannelLayout l;
  common::ComputeChannelLayout(l);
  const auto& decays = Decays();
  std::string text;
  int64_t bytes = 0;
  for (auto _ : state) {
    // The string lives outside the loop and clear() keeps its capacity, so later passes measure
    // formatting rather than growth of the buffer.
    text.clear();
    for (const auto& d : decays) common::AppendDecayText(text, l, d, true);
    // Already a sum over all passes, so it is not multiplied by the iterations below, unlike the
    // file size in the reading benchmark. The header is not counted.
    bytes += static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * kDecays);
}
BENCHMARK(BM_FormatDecays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
