// multifit --batch --classes all with the kinetic fits (eFit, kFit) on simulated files: 40
// classes of 69 curves, 100 of 24 and 200 of 11, each class's fits starting from the kFit of
// the one before, on one thread and on several (--jobs; a class of 11 stays on one). Items are
// curves; the output is the same bytes for every number of jobs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "multifit/core/batch.h"
#include "multifit/fit/globalfit.h"
#include "testsupport/kfitsim.h"

namespace {

namespace fs = std::filesystem;

// In a folder of its own in the temporary folder: the files and the runs' outputs.
fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "fpk_bench_classfits";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string EnsureFile(int classes, int curves) {
  const std::string name = "classes" + std::to_string(classes) + "x" + std::to_string(curves) + ".dec";
  if (!fs::exists(Folder() / name)) multifit::sim::WriteClassesFile((Folder() / name).string(), classes, curves);
  return name;
}

// Arguments: classes, curves per class, jobs.
void BM_ClassFits(benchmark::State& state) {
  const int classes = static_cast<int>(state.range(0)), curves = static_cast<int>(state.range(1));
  const std::string file = EnsureFile(classes, curves);
  const fs::path back = fs::current_path();
  fs::current_path(Folder());
  multifit::BatchOptions o;
  const std::string bad = multifit::ParseBatchArgs(
      {"--batch", file, "--window", "90,110,290,305", "--classes", "all", "--jobs", std::to_string(state.range(2))}, o);
  const multifit::BatchClock clock{1, 1, 2027, [] { return std::string("09:07:00"); }};
  for (auto _ : state) {
    multifit::KineticFit driver;
    std::ostringstream out, err;
    const int rc = bad.empty() ? multifit::RunBatch(o, driver, clock, out, err,
                                                    [&driver](const common::ChannelLayout& l) { driver.SetLayout(l); })
                               : 2;
    if (rc == 2) {
      state.SkipWithError(("the batch failed: " + bad + err.str()).c_str());
      break;
    }
    fs::remove(fs::path(file).replace_extension("dmp"));
  }
  fs::current_path(back);
  state.SetItemsProcessed(state.iterations() * classes * curves);
}
BENCHMARK(BM_ClassFits)
    ->ArgNames({"classes", "curves", "jobs"})
    ->Args({40, 69, 1})
    ->Args({40, 69, 8})
    ->Args({100, 24, 1})
    ->Args({100, 24, 8})
    ->Args({200, 11, 1})
    ->Args({200, 11, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
