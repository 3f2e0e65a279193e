// decayfit --batch over 10,000 simulated one-exponential decays with the default start point,
// flags and window: the whole run, and apart the file reading, the fits and the output, so the
// share of reading and output in the whole can be read off.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/decaysim.h"
#include "common/decfile.h"
#include "decayfit/core/batch.h"
#include "decayfit/core/fitcontext.h"

namespace {

constexpr int kDecays = 10000;
// In the temporary folder, so a benchmark run leaves nothing in the working tree.
const std::string kFile = (std::filesystem::temp_directory_path() / "fpk_bench_batch.dec").string();

void EnsureFile() {
  static bool done = false;
  if (!done) common::sim::WriteSimulatedFile(kFile, common::sim::OneExponential(), kDecays);
  done = true;
}

void BM_BatchWhole(benchmark::State& state) {
  EnsureFile();
  decayfit::BatchOptions o;
  decayfit::ParseBatchArgs({"--batch", kFile}, o);
  std::ofstream out("/dev/null"), err("/dev/null");
  for (auto _ : state) {
    int code = decayfit::RunBatch(o, out, err);
    if (code != 0) state.SkipWithError("a fit did not converge");
  }
  state.SetItemsProcessed(state.iterations() * kDecays);
}
BENCHMARK(BM_BatchWhole)->Unit(benchmark::kMillisecond);

// The whole run on --jobs threads (0: one for each core), with 3 free parameters (the default
// one-exponential file) or 5 (two exponentials). Real time: the fits run on other threads.
const std::string kFile5 = (std::filesystem::temp_directory_path() / "fpk_bench_batch5.dec").string();

void BM_BatchJobs(benchmark::State& state) {
  EnsureFile();
  const bool five = state.range(0) == 5;
  static bool written5 = false;
  if (five && !written5) {
    common::sim::SimParams two;
    const long double truth[8] = {0, 2e5L, 60, 3e4L, 6, 0, 0, 300};
    std::copy(truth, truth + 8, two.truth);
    common::sim::WriteSimulatedFile(kFile5, two, kDecays);
    written5 = true;
  }
  std::vector<std::string> args = {"--batch", five ? kFile5 : kFile, "--jobs", std::to_string(state.range(1))};
  if (state.range(1) == 0) args.resize(2);
  if (five) args.insert(args.end(), {"--free", "I1,w1,I2,w2,ug", "--start", "280000,42,21000,8.4,0,3,435"});
  decayfit::BatchOptions o;
  if (!decayfit::ParseBatchArgs(args, o).empty()) state.SkipWithError("bad arguments");
  std::ofstream out("/dev/null"), err("/dev/null");
  for (auto _ : state) {
    int code = decayfit::RunBatch(o, out, err);
    if (code != 0) state.SkipWithError("a fit did not converge");
  }
  state.SetItemsProcessed(state.iterations() * kDecays);
}
BENCHMARK(BM_BatchJobs)
    ->ArgNames({"free", "jobs"})
    ->ArgsProduct({{3, 5}, {1, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadOnly(benchmark::State& state) {
  EnsureFile();
  common::DecayRecord rec;
  for (auto _ : state) {
    common::DecReader dec;
    dec.Open(kFile);
    int n = 0;
    while (dec.isOpen() && dec.Read(rec)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kDecays);
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

// The same fits on decays already in memory, without output.
void BM_FitsOnly(benchmark::State& state) {
  EnsureFile();
  common::DecReader dec;
  dec.Open(kFile);
  std::vector<common::DecayRecord> all;
  common::DecayRecord rec;
  while (dec.isOpen() && dec.Read(rec)) all.push_back(rec);
  decayfit::FitContext fc(rec, dec.layout());
  for (auto _ : state) {
    for (const common::DecayRecord& r : all) {
      rec = r;
      fc.LoadDecay();
      for (int j = 1; j <= 7; ++j) fc.params()[j] = fc.startPkt[static_cast<size_t>(j)];
      fc.FindWindow();
      benchmark::DoNotOptimize(fc.Fit(nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_FitsOnly)->Unit(benchmark::kMillisecond);

// The output alone: the result line of a fitted decay, formatted and written kDecays times.
void BM_OutputOnly(benchmark::State& state) {
  EnsureFile();
  common::DecReader dec;
  dec.Open(kFile);
  common::DecayRecord rec;
  dec.Read(rec);
  decayfit::FitContext fc(rec, dec.layout());
  fc.LoadDecay();
  fc.FindWindow();
  fc.Fit(nullptr);
  std::ofstream out("/dev/null");
  for (auto _ : state) {
    std::string lines;
    for (int i = 0; i < kDecays; ++i) {
      lines += fc.ResultLine();
      if (lines.size() > 1 << 16) {
        out << lines;
        lines.clear();
      }
    }
    out << lines << std::flush;
  }
  state.SetItemsProcessed(state.iterations() * kDecays);
}
BENCHMARK(BM_OutputOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
