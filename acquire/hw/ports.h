// Port level of the laboratory cards: byte input and output at an I/O address, and the
// scaler's 64 KB count memory. The hardware unit and the timer reach the cards only through
// this; the default backend is the simulated lab (acquire/sim/), which answers as the cards do.
//
//   acquire::PortTrace trace(lab);              // records every access, passes it on
//   hw.WriteOutput(2, 5.0f);                    // ... with hw built on trace
//   trace.Text()                                // "out 70D 7F\nout 70C F0\n"
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace acquire {

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // One byte of the scaler's count memory window (offsets 0..FFFFh).
  virtual uint8_t ReadMem(uint16_t offset) = 0;
  virtual void WriteMem(uint16_t offset, uint8_t value) = 0;
};

// I/O addresses.
namespace port {
// Interface card: A/D converter, analogue outputs, 8255 with 24 digital lines.
inline constexpr uint16_t kAdLow = 0x700, kAdHigh = 0x701, kAdControl = 0x702, kCardControl = 0x703;
inline constexpr uint16_t kPpiA = 0x708, kPpiB = 0x709, kPpiC = 0x70A, kPpiControl = 0x70B;
inline constexpr uint16_t kDa2Low = 0x70C, kDa2High = 0x70D, kDa3Low = 0x710, kDa3High = 0x711;
inline constexpr uint16_t kDa0 = 0x714, kDa1 = 0x715;
// Second output card: eight 8-bit outputs at 200h + an offset per channel.
inline constexpr uint16_t kSecondCardBase = 0x200;
// Multichannel scaler.
inline constexpr uint16_t kScalerReset = 0x292, kScalerControl = 0x294, kScalerLength = 0x296;
inline constexpr uint16_t kScalerTimerControl = 0x297, kScalerPrescale = 0x298, kScalerDwell = 0x299;
// The PC's interval timer and interrupt controller.
inline constexpr uint16_t kPitCounter0 = 0x40, kPitControl = 0x43, kPicCommand = 0x20, kPicMask = 0x21;
}  // namespace port

// One recorded access.
struct PortAccess {
  enum Kind : uint8_t { kIn, kOut, kMemRead, kMemWrite } kind;
  uint16_t address;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};
// "in 700 3F", "out 703 92", "rdm 0004 01", "wrm FFFF 00" (hexadecimal).
std::string FormatAccess(const PortAccess& a);

// Passes every access on to another backend and records it.
class PortTrace : public PortIo {
 public:
  explicit PortTrace(PortIo& inner, bool recordMemory = true) : inner_(inner), memory_(recordMemory) {}
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint8_t ReadMem(uint16_t offset) override;
  void WriteMem(uint16_t offset, uint8_t value) override;

  std::vector<PortAccess> log;
  std::string Text() const;  // the log, one access per line
  void Clear() { log.clear(); }

 private:
  PortIo& inner_;
  bool memory_;
};

}  // namespace acquire
