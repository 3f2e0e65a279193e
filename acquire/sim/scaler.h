// The simulated multichannel-scaler card and the photons it counts.
//
// It decodes what the program writes: the three-counter timer chip (control 297h; counter 0 the
// prescaler at 298h, counter 1 the dwell divider at 299h, counter 2 the sweep length at 296h,
// each low byte then high byte), the control port 294h and the reset port 292h. Control bit 7
// enables the card, bits 0 and 1 together arm it for the flash, bit 3 adds each sweep to the
// memory (otherwise a sweep overwrites it). Status (294h): bit 0 a sweep is running, bit 1 armed
// and waiting for the flash, bit 2 a sweep has ended since the card was armed.
//
// A flash (the trigger line going active) while armed starts a sweep on the program's clock;
// with the false-trigger probability it does not, and the status stays 02h. Raw channel k
// (1-based) covers [(k-1)*dwell, k*dwell] after the flash and gets Poisson counts with the mean
// of the integrated rate: the lamp's background plus the OH fluorescence of the kinetic model.
// Channels are filled as their time passes, so the memory sums the sweeps as the card does.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "acquire/sim/labsettings.h"
#include "kinetics/kinmodel.h"
#include "kit/clock.h"

namespace acquire::sim {

// What the cell holds at the flash (molecules/cm^3) and the flash energy (J).
struct CellContents {
  double cOHq = 0, cReakt = 0, cScav = 0, cReakt3 = 0;
  double flashEnergyJ = 0;
};

// Mean counts of one sweep in raw channel k (1-based): the background rate (counts/s) and the
// signal e integrated over the channel's dwell time.
double ChannelMean(const kinetics::Exponentials& e, double background, int k, double dwell);

class Scaler {
 public:
  Scaler(kit::Clock& clock, const LabSettings& settings);

  uint8_t Status();                     // port 294h
  void Out(uint16_t port, uint8_t v);   // ports 292h..299h
  uint8_t ReadMem(uint16_t offset);
  void WriteMem(uint16_t offset, uint8_t v);
  void Flash();                         // the trigger line went active

  void SetCell(const CellContents& c) { cell_ = c; }
  const CellContents& cell() const { return cell_; }
  // The OH signal of the current cell contents: the two exponentials (counts/s per sweep).
  kinetics::Exponentials Signal() const;

  // Inspection.
  double dwell() const;  // from prescaler and divider
  uint16_t length() const { return counter_[2]; }
  bool running() { Advance(); return running_; }
  int sweepsStarted() const { return sweeps_; }
  int flashes() const { return flashes_; }
  uint32_t Count(int k) const;  // raw channel k of the memory

 private:
  void Advance();  // fills the channels whose time has passed
  void AddCounts(int k);
  kit::Clock& clock_;
  const LabSettings& set_;
  std::mt19937 rng_;
  std::vector<uint8_t> mem_;
  CellContents cell_;
  uint16_t counter_[3] = {};
  bool highByte_[3] = {};
  uint8_t control_ = 0;
  bool waiting_ = false, ended_ = false, running_ = false;
  int64_t startUs_ = 0;
  double sweepDwell_ = 0;
  int sweepLength_ = 0, nextChannel_ = 1;
  bool summing_ = true;
  kinetics::Exponentials sweepSignal_;
  int sweeps_ = 0, flashes_ = 0;
};

}  // namespace acquire::sim
