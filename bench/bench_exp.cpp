// Speed of e^x in extended precision: std::exp(long double) against fitcore::ExpExtended,
// over the arguments of the decay model ([-60, 1]) and over most of the range. "Chained" makes
// each argument wait for the previous result (latency); "Independent" fills an array
// (throughput). The "identity" lines show what the call and the loop cost by themselves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fitcore/expext.h"

namespace {

constexpr int kCount = 1024;

std::vector<long double> Arguments(long double lo, long double hi) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<long double> dist(lo, hi);
  std::vector<long double> xs(kCount);
  for (long double& x : xs) x = dist(gen);
  return xs;
}

long double LibraryExp(long double x) { return std::exp(x); }

// The cost of the call and of the benchmark loop alone: an extended real passes through memory
// on the way in, so a chain of calls pays about 9 ns per call before any arithmetic.
[[gnu::noinline]] long double Identity(long double x) {
  asm("" : "+t"(x));
  return x;
}

using ExpFn = long double (*)(long double);

void Chained(benchmark::State& state, ExpFn exp, long double lo, long double hi) {
  const std::vector<long double> xs = Arguments(lo, hi);
  long double y = 0;
  for (auto _ : state) {
    for (long double x : xs) y = exp(x + (y - y));  // y - y: 0, but only once y is known
  }
  benchmark::DoNotOptimize(y);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void Independent(benchmark::State& state, ExpFn exp, long double lo, long double hi) {
  const std::vector<long double> xs = Arguments(lo, hi);
  std::vector<long double> ys(kCount);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) ys[i] = exp(xs[i]);
    benchmark::DoNotOptimize(ys.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK_CAPTURE(Chained, identity_model, Identity, -60.0L, 1.0L);
BENCHMARK_CAPTURE(Chained, expl_model, LibraryExp, -60.0L, 1.0L);
BENCHMARK_CAPTURE(Chained, ExpExtended_model, fitcore::ExpExtended, -60.0L, 1.0L);
BENCHMARK_CAPTURE(Independent, identity_model, Identity, -60.0L, 1.0L);
BENCHMARK_CAPTURE(Independent, expl_model, LibraryExp, -60.0L, 1.0L);
BENCHMARK_CAPTURE(Independent, ExpExtended_model, fitcore::ExpExtended, -60.0L, 1.0L);
BENCHMARK_CAPTURE(Chained, expl_full, LibraryExp, -11000.0L, 11000.0L);
BENCHMARK_CAPTURE(Chained, ExpExtended_full, fitcore::ExpExtended, -11000.0L, 11000.0L);
BENCHMARK_CAPTURE(Independent, expl_full, LibraryExp, -11000.0L, 11000.0L);
BENCHMARK_CAPTURE(Independent, ExpExtended_full, fitcore::ExpExtended, -11000.0L, 11000.0L);

}  // namespace

BENCHMARK_MAIN();
