// Text-kit speed: a key held in a pick list of 70 curves, and a full screen sent to a terminal.
#include <benchmark/benchmark.h>

#include <string>

#include "kit/picklist.h"
#include "kit/session.h"

namespace {

struct CountingDisplay : kit::Display {
  long cells = 0;
  void drawCells(int, int, const kit::Cell*, int count) override { cells += count; }
  void setCursor(int, int, bool) override {}
};

// One pass holds Down through all 70 items and back up with Up; each key redraws and flushes.
void BM_PickListHeldArrow(benchmark::State& state) {
  std::string script = ":";
  for (int i = 0; i < 69; ++i) script += " <Down>";
  for (int i = 0; i < 69; ++i) script += " <Up>";
  script += " <Esc>\n";
  long keys = 0, cells = 0;
  for (auto _ : state) {
    kit::Session s(script);
    CountingDisplay d;
    s.screen.setDisplay(&d);
    kit::PickList p(s.screen, s.keys(), {20, 1, 61, 24}, {0x17, 0x17, 0x17, 0x71, 0x1A, 0x7A, 0x19});
    p.itemCount = 70;
    p.text = [](int16_t i) { return " curve " + std::to_string(i) + "   R     S"; };
    s.keys().setWaitHook([&] { s.screen.flush(); });
    benchmark::DoNotOptimize(p.run(1));
    keys += 139;
    cells += d.cells;
  }
  state.counters["keys/s"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
  state.counters["cells/key"] = static_cast<double>(cells) / static_cast<double>(keys);
}
BENCHMARK(BM_PickListHeldArrow);

void BM_FullScreenFlush(benchmark::State& state) {
  kit::Screen s;
  CountingDisplay d;
  s.setDisplay(&d);
  uint8_t attr = 0;
  for (auto _ : state) {
    s.fill({1, 1, kit::kCols, kit::kRows}, U'x', ++attr);
    s.flush();
  }
}
BENCHMARK(BM_FullScreenFlush);

}  // namespace

BENCHMARK_MAIN();
