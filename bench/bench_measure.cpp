// Measurement speed on the simulated lab: one sweep processed (4096 channels read from the
// scaler, compressed, evaluated), and a whole 20-sweep measurement in fake time.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "acquire/measure/evaluate.h"
#include "acquire/hw/hardware.h"
#include "acquire/measure/measure.h"
#include "acquire/sim/lab.h"
#include "acquire/hw/sweeps.h"
#include "acquire/hw/timer.h"
#include "kit/session.h"

namespace {

const std::string kCalib = std::string(FPK_SOURCE_DIR) + "/examples/calibr.dat";

acquire::sim::LabSettings Quiet() {
  acquire::sim::LabSettings s;
  s.falseTriggerProb = 0;
  return s;
}

}  // namespace

namespace sim = acquire::sim;

namespace {

// The card holds 20 summed sweeps of a decay; each pass reads, compresses and evaluates them.
void BM_ProcessOneSweep(benchmark::State& state) {
  kit::FakeClock clock;
  sim::Lab lab(clock, Quiet());
  acquire::CardHardware hw(lab, clock, {});
  hw.LoadCalibration(kCalib);
  lab.Wire(hw.calib());
  lab.SetCell({5e13, 5e12, 0, 0, 2});
  acquire::Timer timer(clock, &lab);
  acquire::FlashCycle fc{hw, timer, {}};
  common::DecayRecord rec;
  rec.dwellTime = 0.0005f;
  int16_t ft = 0;
  hw.ResetMCS();
  for (int i = 0; i < 20; ++i) {
    acquire::FireSweep(fc, rec.dwellTime, 4096, 0.5f, ft);
    while (hw.SweepRunning()) clock.advance(10);
  }
  rec.sweeps = 20;
  common::ChannelLayout layout;
  common::ComputeChannelLayout(layout);
  acquire::Evaluation ev;
  ev.evalTo = static_cast<uint8_t>(layout.lastChan - acquire::kEvalEndBeforeLast);
  std::array<uint32_t, 4097> raw{};
  for (auto _ : state) {
    for (int k = 1; k <= 4096; ++k) raw[static_cast<std::size_t>(k)] = hw.McsCount(k);
    acquire::CompressSweeps(raw.data(), layout, rec, ev);
    acquire::EvaluateDecay(layout, rec, ev);
    // The whole record through memory: a float handed to DoNotOptimize alone can come back
    // spoiled from GCC, and the counter below reports it.
    benchmark::DoNotOptimize(&ev);
    benchmark::ClobberMemory();
  }
  state.counters["wAnf"] = ev.wAnf;
}
BENCHMARK(BM_ProcessOneSweep)->Unit(benchmark::kMicrosecond);

// Messung in fake time, the text page drawn after every sweep; wall time per measurement.
// 20 sweeps of 0.41 s at 2 flashes/s are ten seconds of lab time; 3 flashes at 1e-5/s are two
// days, which the fake clock jumps through.
void BM_Measurement(benchmark::State& state, int16_t sweeps, float frequency) {
  for (auto _ : state) {
    kit::Session s(": x\n");
    s.fakeClock()->setPollStepUs(1000);
    sim::Lab lab(*s.fakeClock(), Quiet());
    acquire::CardHardware hw(lab, *s.fakeClock(), {});
    hw.LoadCalibration(kCalib);
    lab.Wire(hw.calib());
    acquire::Timer timer(*s.fakeClock(), &lab);
    common::PromptLine prompt(s.screen, s.keys());
    kit::Graph graph;
    acquire::Sollwerte soll;
    soll.sollSweeps = sweeps;
    soll.sollBlFrequ = frequency;
    common::DecayRecord rec;
    rec.dwellTime = 0.0001f;
    rec.blEnergie = 2;
    common::ChannelLayout layout;
    common::ComputeChannelLayout(layout);
    acquire::MeasState measState = acquire::MeasState::Nothing;
    int16_t ft = 0;
    acquire::Measurement m({s, prompt, graph, hw, timer}, {soll, rec, layout, measState, ft});
    m.hooks.cellFilled = [&lab] { lab.SetCell({5e13, 5e12, 0, 0, 2}); };
    m.Start();
    m.MeasurementRun();
    if (rec.sweeps != sweeps) state.SkipWithError("the run did not take its sweeps");
  }
}
BENCHMARK_CAPTURE(BM_Measurement, 20 sweeps at 2 per s, 20, 2.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Measurement, 3 sweeps at 1e-5 per s, 3, 1e-5f)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
