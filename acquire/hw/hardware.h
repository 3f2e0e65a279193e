// The hardware unit: every analogue and digital signal of the laboratory, reached by the name
// of its calibration entry.
//
//   acquire::CardHardware hw(ports, clock, sink);      // ports: the simulated lab by default
//   hw.InitCards(ask);                                  // control byte, the 8255 question
//   if (!hw.LoadCalibration()) return 0;                // "calibr.dat"; sink got the reason
//   hw.ReadActuals();  float p = hw.Ist(acquire::Actual::pZelle1000);
//   hw.SetChannel(acquire::Sig::Flow1, 250.0f);         // set point, valve line, output
//
// Hardware is the channel-level interface (a driver for other acquisition hardware implements
// it); CardHardware performs it with the port accesses of the interface card, the second output
// card and, with the sweeps, the scaler. Messages go to the sink, one line per call.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "acquire/hw/calib.h"
#include "acquire/hw/ports.h"
#include "kit/clock.h"

namespace acquire {

// Indices of the measured values.
enum class Actual : uint8_t {
  Tzelle, Tbad, TOHq, TReakt, Traum, pZelle1000, pZelle10, pSat, Flow1, Flow2, Flow3, Flow4, Flow5
};
inline constexpr int kActuals = 13;

struct Measured {
  std::array<float, kActuals> spannung{};  // volts
  std::array<float, kActuals> istwert{};   // physical values
  float lastVoltage = 0;                   // of the most recent channel reading
};

// The yes/no question of the start-up ("IC 8255 initialisieren"): true for yes.
using YesNoQuestion = std::function<bool(std::string_view question)>;

class Hardware {
 public:
  virtual ~Hardware() = default;

  // Program start, before any other use: the interface card's control byte, three warning
  // lines and the question; on yes the 8255 is set up and every valve line goes to 0.
  virtual void InitCards(const YesNoQuestion& ask) = 0;
  // Reads the calibration table; false after the reason went to the sink (the program ends).
  virtual bool LoadCalibration(const std::string& path = "calibr.dat") = 0;
  virtual void PrintCalibration() = 0;  // the table, heading first

  virtual float ReadVoltage(uint8_t channel) = 0;  // averaged conversion; 15..30 multiplexed
  virtual float ReadChannel(Sig s) = 0;            // physical value; sets lastVoltage
  virtual void ReadActuals() = 0;                  // all 13 inputs into spannung and istwert
  // Drives an output with its lines; false (and a message) for a value that is not finite,
  // which leaves output and lines as they were.
  virtual bool SetChannel(Sig s, float x) = 0;
  virtual bool WriteOutput(uint8_t kind, float volts) = 0;  // kinds 0..11; false as above
  virtual void SetBit(int bit) = 0;    // 0..15; others do nothing
  virtual void ClearBit(int bit) = 0;
  // A line given as an entry's io: bit io, or bit io-1000 with inverted sense; active = on.
  virtual void SwitchLine(int16_t io, bool active) = 0;
  virtual void FlashPulse() = 0;  // one 96 ms pulse on the Bltrigger line

  // Multichannel scaler. SetupMCS checks the limits and programs the card; a refused dwell
  // time or length gives false and its message, and leaves the card unprogrammed. On success
  // dwell holds the dwell time really set. flagB arms the card for the flash, flagC makes it
  // add each sweep to its memory.
  virtual bool SetupMCS(float& dwell, uint16_t length, bool flagB, bool flagC) = 0;
  virtual void ResetMCS() = 0;      // stops the card and clears its memory
  virtual bool SweepRunning() = 0;  // status bit 0, from the second of two readings
  virtual bool FalseTrigger() = 0;  // the status right after a flash says the sweep did not start
  virtual uint32_t McsCount(int channel) = 0;  // summed count of raw channel 1..4096

  virtual const CalibTable& calib() const = 0;
  virtual const Measured& measured() const = 0;
  float Ist(Actual a) const { return measured().istwert[static_cast<std::size_t>(a)]; }
  float Spannung(Actual a) const { return measured().spannung[static_cast<std::size_t>(a)]; }
};

// Index of the measured value an input entry fills, or -1.
int ActualIndex(Sig s);

// Constants of the second output card, c = 1..8: port offset from 200h, gain, offset.
struct SecondCardChannel {
  uint16_t port;
  float gain, offset;
};
extern const std::array<SecondCardChannel, 8> kSecondCard;

// Conversion constants of the interface card's A/D converter.
inline constexpr int kConversions = 255;            // averaged, after one discarded
inline constexpr double kAdVoltsPerCount = 0.002435, kAdZeroVolts = 0.01918;
inline constexpr int kMultiplexerWaitMs = 99;
inline constexpr int kConversionWaitUs = 25;        // the converter has finished after this
inline constexpr int kFlashPulseMs = 96;

// The scaler's time base and limits: dwell = prescaler * divider / 2 MHz.
inline constexpr double kMcsClockHz = 2000000.0;
inline constexpr int kMcsMaxLength = 4096, kMcsMinLength = 4;
inline constexpr double kMcsMaxDwell = 655.35;
struct McsDividers {
  uint16_t prescaler = 0;  // 2, 20, 200, 2000 or 20000
  uint16_t divider = 0;    // 2..65535
  float dwell = 0;         // prescaler * divider / 2 MHz
};
// The dividers for a wanted dwell time and sweep length; the refusal text when the card cannot
// do it ("length =4097, zu groß!"), empty when it can.
std::string ComputeMcsDividers(float dwell, uint16_t length, McsDividers& out);

class CardHardware : public Hardware {
 public:
  CardHardware(PortIo& ports, kit::Clock& clock, MessageSink sink);

  void InitCards(const YesNoQuestion& ask) override;
  bool LoadCalibration(const std::string& path = "calibr.dat") override;
  void PrintCalibration() override;
  float ReadVoltage(uint8_t channel) override;
  float ReadChannel(Sig s) override;
  void ReadActuals() override;
  bool SetChannel(Sig s, float x) override;
  bool WriteOutput(uint8_t kind, float volts) override;
  void SetBit(int bit) override;
  void ClearBit(int bit) override;
  void SwitchLine(int16_t io, bool active) override;
  void FlashPulse() override;
  bool SetupMCS(float& dwell, uint16_t length, bool flagB, bool flagC) override;
  void ResetMCS() override;
  bool SweepRunning() override;
  bool FalseTrigger() override;
  uint32_t McsCount(int channel) override;

  const CalibTable& calib() const override { return calib_; }
  const Measured& measured() const override { return measured_; }
  // Tests and the simulated lab's wiring set the table directly.
  void setCalib(const CalibTable& t) { calib_ = t; }

 private:
  uint16_t Convert(uint8_t control);  // one conversion
  void Say(const std::string& line) { if (sink_) sink_(line); }
  PortIo& ports_;
  kit::Clock& clock_;
  MessageSink sink_;
  CalibTable calib_;
  Measured measured_;
};

}  // namespace acquire
