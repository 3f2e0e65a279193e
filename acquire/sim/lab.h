// The simulated laboratory behind the port interface: the interface card (A/D converter with
// multiplexer, analogue outputs, 8255), the second output card and the plant they are wired to,
// all on the program's clock.
//
//   acquire::sim::Lab lab(clock, settings);
//   acquire::CardHardware hw(lab, clock, sink);
//   hw.LoadCalibration();  lab.Wire(hw.calib());   // which signal sits on which channel and line
//
// The wiring comes from the same calibration table the program loads: an input entry's ad
// names the A/D channel (15..30: multiplexer address ad-15 on channel 15) that carries its
// quantity, converted to volts with that entry's calibration; an output entry's da names the
// analogue output whose volts, through the entry's calibration, are the plant's set point; io
// names the valve or selection line. So the program reads back, through its own calibration,
// what the plant does. The plant moves on whenever a port is touched, by the time the clock
// has advanced since: first-order responses, noise from a seeded generator. The scaler card
// (scaler.h) starts its sweeps at the Bltrigger line.
//
// The lab starts as one left running: every controller holds the settled state (flows closed,
// the cell pressure where it is, the thermostat bath where the cell stands at room temperature)
// until the program writes its output; only then does it follow the output's set point.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "acquire/hw/calib.h"
#include "acquire/hw/ports.h"
#include "acquire/sim/labsettings.h"
#include "acquire/sim/scaler.h"
#include "kit/clock.h"

namespace acquire::sim {

// What the plant does, in physical units.
struct PlantState {
  std::array<double, 5> flow{};      // actual flows, sccm
  double pCell = 0, pSat = 0;        // mbar
  double tRoom = 0, tBath = 0, tCell = 0, tOhq = 0, tReakt = 0;  // K
};

class Lab : public PortIo {
 public:
  Lab(kit::Clock& clock, LabSettings settings = {});

  void Wire(const CalibTable& t);  // also brings flows and pressures to their steady state

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint8_t ReadMem(uint16_t offset) override;
  void WriteMem(uint16_t offset, uint8_t value) override;

  // Inspection (tests, a status view).
  void Advance();  // brings the plant up to the clock
  const PlantState& plant() const { return st_; }
  const LabSettings& settings() const { return set_; }
  double OutputVolts(int kind) const;  // the analogue output of a kind 0..11
  bool OutputDriven(int kind) const;   // the program has written that output
  bool LineActive(int16_t io) const;   // the line of an io field (inverted from 1000 on)
  uint8_t PortLatch(int port) const { return port == 0 ? latchA_ : port == 1 ? latchB_ : latchC_; }
  double SetPoint(Sig s) const;        // an output entry's set value from its output's volts
  bool FlowValveOpen(int k) const;     // k = 1..5; a flow without a line is always open
  Sig ActivePressureController() const;
  int conversions() const { return conversions_; }
  // The scaler card; the cell contents its photons come from.
  Scaler& scaler() { return scaler_; }
  void SetCell(const CellContents& c) { scaler_.SetCell(c); }

 private:
  double Target(int flowIndex) const;
  bool Drives(Sig s) const;  // an output entry whose output the program has written
  void Step(double dt);
  double Quantity(Sig s);  // what the plant presents on an input, with read-back noise
  double InputVolts(int channel);
  uint16_t Sample(int channel);
  double Gauss();
  bool TriggerActive() const;
  void OutInterfaceCard(uint16_t port, uint8_t v);

  kit::Clock& clock_;
  LabSettings set_;
  CalibTable calib_;
  bool wired_ = false;
  std::mt19937 rng_;
  PlantState st_;
  int64_t lastUs_ = 0;
  // Read-back noise, held for a while so the averaging of one reading does not remove it.
  std::array<double, kCalibEntries> heldNoise_{};
  int64_t noiseUntilUs_ = 0;

  // Interface card.
  uint8_t latchA_ = 0, latchB_ = 0, latchC_ = 0, ppiMode_ = 0x88, cardControl_ = 0;
  uint8_t adControl_ = 0;
  uint8_t muxBefore_ = 0;  // multiplexer address before the last change, and its time
  int64_t muxChangedUs_ = INT64_MIN / 2;
  int adChannel_ = 0;
  int64_t adStartUs_ = 0;
  uint16_t adResult_ = 0, adPending_ = 0;
  bool adBusy_ = false;
  int conversions_ = 0;
  std::array<uint8_t, 2> da8_{};
  std::array<uint16_t, 2> da12_{};      // the 16-bit value as written (12 bits in the upper part)
  std::array<uint8_t, 2> da12High_{};   // high byte waiting for its low byte
  std::array<uint8_t, 8> second_{};     // second card, c = 1..8 at index c-1
  std::array<bool, kDaLast + 1> driven_{};  // per output kind: written by the program

  Scaler scaler_;
};

}  // namespace acquire::sim
