// multifit --batch --classes all on files of 10,000 to 100,000 decays in classes of 50 (each
// class 20 % or more away in pressure from the one before): the loading of every class, its
// summary in the dump and on the output, with fits that return at once. The time per decay
// (items per second) should not grow with the file: every class goes on from the place of the
// one before, the file is read once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/decaysim.h"
#include "common/decfile.h"
#include "multifit/core/batch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClassSize = 50;

// Fits that do nothing: the benchmark measures the classes' loading.
struct NoFits : multifit::FitDriver {
  multifit::FitOutcome RunEFitOrKFit(multifit::CurveMemory&, multifit::ParamState&, multifit::FitIo&) override {
    return multifit::FitOutcome::Converged;
  }
  multifit::FitOutcome RunUgFit(multifit::CurveMemory&, multifit::ParamState&, multifit::FitIo&) override {
    return multifit::FitOutcome::Converged;
  }
};

// In a folder of its own in the temporary folder: the file and the run's outputs.
fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "fpk_bench_classes";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string EnsureFile(int decays) {
  const std::string name = "classes" + std::to_string(decays) + ".dec";
  const fs::path path = Folder() / name;
  if (fs::exists(path)) return name;
  common::ChannelLayout l;
  l.rawChannels = 1024;
  common::ComputeChannelLayout(l);
  std::ofstream out(path, std::ios::binary);
  out << common::FormatDecHeader(l.linesPerRecord, l.rawChannels);
  std::string text;
  for (int i = 0; i < decays; ++i) {
    common::DecayRecord r = common::sim::MakeDecay(l, 1, static_cast<int16_t>(i % 1000));
    r.pZelle = (i / kClassSize) % 2 == 0 ? 100.0f : 50.0f;
    r.TZelle = 300;
    r.startTime = 12.5f;
    text.clear();
    common::AppendDecayText(text, l, r, true);
    out << text;
  }
  return name;
}

void BM_ClassesAll(benchmark::State& state) {
  const int decays = static_cast<int>(state.range(0));
  const std::string file = EnsureFile(decays);
  const fs::path back = fs::current_path();
  fs::current_path(Folder());
  multifit::BatchOptions o;
  const std::string bad =
      multifit::ParseBatchArgs({"--batch", file, "--window", "90,110,290,310", "--do", "kfit", "--classes", "all"}, o);
  NoFits fits;
  const multifit::BatchClock clock{1, 1, 2027, [] { return std::string("09:07:00"); }};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (!bad.empty() || multifit::RunBatch(o, fits, clock, out, err) != 0) {
      state.SkipWithError(("the batch failed: " + bad + err.str()).c_str());
      break;
    }
    // One summary per class.
    if (out.str().find("Eingabe-Datens") == std::string::npos) state.SkipWithError("no class loaded");
    fs::remove(fs::path(file).replace_extension("dmp"));
  }
  fs::current_path(back);
  state.SetItemsProcessed(state.iterations() * decays);
}
BENCHMARK(BM_ClassesAll)->Arg(10000)->Arg(20000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
