/*
 * Turns signals named in the calibration table into port accesses and back. A reading goes from
 * ReadActuals through ReadChannel and ReadVoltage to Convert, and measured_.lastVoltage carries
 * the voltage back up beside the physical value. A set point goes through SetChannel, which
 * switches the valve or selection line first and then hands the voltage to WriteOutput. The scaler
 * does not use the table. Channel calls depend on calib_, so the table has to be loaded or set
 * before them.
 */
#include "acquire/hw/hardware.h"

#include <cmath>
#include <cstdio>

#include "common/format.h"

namespace acquire {

// Indexed by output kind minus 4. The offset is the count for 0 V and the gain is counts per volt,
// so the first row spans about -5.2 V (0) to +5.2 V (255).
const std::array<SecondCardChannel, 8> kSecondCard = {{{0x19, 24.41f, 127.8f},
                                                        {0x11, 24.5f, 127.9f},
                                                        {0x01, 24.51f, 128.0f},
                                                        {0x09, 24.48f, 128.0f},
                                                        {0x08, 24.5f, 127.8f},
                                                        {0x00, 24.49f, 127.9f},
                                                        {0x10, 24.43f, 127.3f},
                                                        {0x18, 24.41f, 127.5f}}};

namespace {

// ReadActuals order: the entry and the measured value it fills.
constexpr std::array<std::pair<Sig, Actual>, kActuals> kActualOrder = {{
    {Sig::Traum, Actual::Traum},
    {Sig::TzellPt100, Actual::Tzelle},
    {Sig::Tbad, Actual::Tbad},
    {Sig::TOHq, Actual::TOHq},
    {Sig::TReakt, Actual::TReakt},
    {Sig::pZelle1000, Actual::pZelle1000},
    {Sig::pZelle10, Actual::pZelle10},
    {Sig::pSat, Actual::pSat},
    {Sig::Flow1, Actual::Flow1},
    {Sig::Flow2, Actual::Flow2},
    {Sig::Flow3, Actual::Flow3},
    {Sig::Flow4, Actual::Flow4},
    {Sig::Flow5, Actual::Flow5},
}};

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool Contains(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// Rounded half away from zero and limited to 0..hi.
int Limited(double x, int hi) {
  // The negated test sends NaN to 0 together with zero and negative values, and the next test
  // stops infinity, so lround gets only values it can represent.
  if (!(x > 0)) return 0;
  if (x >= hi) return hi;
  return static_cast<int>(std::lround(x));
}

}  // namespace

int ActualIndex(Sig s) {
  for (const auto& [sig, act] : kActualOrder)
    if (sig == s) return static_cast<int>(act);
  return -1;
}

CardHardware::CardHardware(PortIo& ports, kit::Clock& clock, MessageSink sink)
    : ports_(ports), clock_(clock), sink_(std::move(sink)) {}

void CardHardware::InitCards(const YesNoQuestion& ask) {
  ports_.Out(port::kCardControl, 0x92);
  Say("Das 'Umschalten auf OUTPUT' des IC 8255 (24-Bit-I/O) auf der PC30-Karte");
  Say("setzt leider auch die Bits auf 0 (Magnetventile!);");
  Say("ist aber nur nötig nach Stromausfall (nicht mal nach <Ctrl><Alt><Del>).");
  // Mode 0: ports A and B and the lower half of C are outputs, the upper half of C an input.
  if (ask && ask("IC 8255 initialisieren")) ports_.Out(port::kPpiControl, 0x88);
}

bool CardHardware::LoadCalibration(const std::string& path) {
  return LoadCalibrationFile(path, calib_, sink_);
}

void CardHardware::PrintCalibration() {
  Say(CalibHeading());
  for (const auto& e : calib_.entries()) Say(FormatCalibLine(e));
}

// The control byte must be even: adding 1 then sets only bit 0, which starts the conversion, and
// the last write takes it back.
uint16_t CardHardware::Convert(uint8_t control) {
  ports_.Out(port::kAdControl, control);
  ports_.Out(port::kAdControl, static_cast<uint8_t>(control + 1));  // start
  clock_.spinUs(kConversionWaitUs);
  ports_.Out(port::kAdControl, control);
  const uint8_t lo = ports_.In(port::kAdLow);
  const uint8_t hi = ports_.In(port::kAdHigh);
  // The result has 12 bits and the upper half of the high byte is not part of it: low 0xAB and
  // high 0xA9 give 0x9AB.
  return static_cast<uint16_t>(lo | ((hi & 0x0F) << 8));
}

float CardHardware::ReadVoltage(uint8_t channel) {
  if (channel > kAdDirectLast) {
    const uint8_t c = ports_.In(port::kPpiC);
    // The address replaces the lower half of port C and the upper half is written back as read:
    // channel 20 turns 0xC7 into 0xC5.
    ports_.Out(port::kPpiC, static_cast<uint8_t>((c & 0xF0) | ((channel - 15) & 0x0F)));
    clock_.sleepMs(kMultiplexerWaitMs);
    channel = 15;
  }
  const auto control = static_cast<uint8_t>((channel & 0x0F) * 16 + 2);
  Convert(control);  // the first conversion after a change of channel is discarded
  uint32_t sum = 0;
  for (int i = 0; i < kConversions; ++i) sum += Convert(control);
  return static_cast<float>(sum * kAdVoltsPerCount / kConversions - kAdZeroVolts);
}

float CardHardware::ReadChannel(Sig s) {
  const CalibEntry& e = calib_[s];
  if (e.ad < 0) {
    measured_.lastVoltage = 0;
    return 0;
  }
  const float v = ReadVoltage(static_cast<uint8_t>(e.ad));
  // Stored before the flow cut-off, so a flow reported as 0 keeps its measured voltage: with gain
  // 20, 0.095 V is 1.9, below the limit of 2.
  measured_.lastVoltage = v;
  const float p = PhysicalValue(e, v);
  // Flows below the equivalent of 0.1 V read as zero.
  if (StartsWith(e.name, "flow") && p < 0.1f * e.gain) return 0;
  return p;
}

void CardHardware::ReadActuals() {
  for (const auto& [sig, act] : kActualOrder) {
    const float p = ReadChannel(sig);
    const auto i = static_cast<std::size_t>(act);
    measured_.istwert[i] = p;
    // Must follow its own ReadChannel call, as the next one overwrites lastVoltage.
    measured_.spannung[i] = measured_.lastVoltage;
  }
}

bool CardHardware::SetChannel(Sig s, float x) {
  const CalibEntry& e = calib_[s];
  // Comes first, so an entry without an output succeeds for every value, even one that is not
  // finite, and its line is not switched.
  if (e.da < 0) return true;
  if (!std::isfinite(x)) {
    Say(e.name + ": Sollwert nicht endlich, Ausgang unverändert");
    return false;
  }
  float v = OutputVoltage(e, x);
  const bool flowLine = Contains(e.name, "flow") && e.io >= 0;
  const bool flowOpen = x > 0.1f * e.gain;
  if (flowLine && !flowOpen) v = 10.0f;  // valve closed, controller at full scale
  // Tested after the closed valve has put in 10 V, so a voltage that will not be used cannot cause
  // a refusal, and before SwitchLine, so a refusal leaves the line alone.
  if (!std::isfinite(v)) {
    Say(e.name + ": Sollwert " + common::FormatReal(x, 0, 3) + " nicht erreichbar, Ausgang unverändert");
    return false;
  }
  if (flowLine) SwitchLine(e.io, flowOpen);
  // The line selects the active pressure controller.
  if (Contains(e.name, "psetze")) SwitchLine(e.io, true);
  return WriteOutput(static_cast<uint8_t>(e.da), v);
}

bool CardHardware::WriteOutput(uint8_t kind, float volts) {
  // Limited would turn NaN into 0 and infinity into full scale, so both are stopped here before a
  // port is written.
  if (!std::isfinite(volts)) {
    Say("Ausgang " + common::IntToText(kind) + ": Spannung nicht endlich, Ausgang unverändert");
    return false;
  }
  const double v = volts;
  if (kind <= 1) {
    const int n = Limited(v / 10.0 * 255.0, 255);
    ports_.Out(kind == 0 ? port::kDa0 : port::kDa1, static_cast<uint8_t>(n));
  } else if (kind <= 3) {
    // The 12-bit value sits in the upper bits of a 16-bit word: 5 V gives 2047.5, rounded to 2048,
    // times 16 is 0x8000, sent as 0x80 and then 0x00.
    const int m = 16 * Limited(v / 10.0 * 4095.0, 4095);
    ports_.Out(kind == 2 ? port::kDa2High : port::kDa3High, static_cast<uint8_t>(m >> 8));
    ports_.Out(kind == 2 ? port::kDa2Low : port::kDa3Low, static_cast<uint8_t>(m & 0xFF));
  } else if (kind <= kDaLast) {
    const SecondCardChannel& c = kSecondCard[kind - 4u];
    const int n = Limited(static_cast<double>(c.gain) * v + c.offset, 255);
    ports_.Out(static_cast<uint16_t>(port::kSecondCardBase + c.port), static_cast<uint8_t>(n));
  }
  return true;
}

// Reads the port back and changes one bit, so the other seven lines keep their state. Bit 9 is bit
// 1 of port B.
void CardHardware::SetBit(int bit) {
  if (bit < 0 || bit >= kIoBits) return;
  const uint16_t p = bit < 8 ? port::kPpiA : port::kPpiB;
  const uint8_t v = ports_.In(p);
  ports_.Out(p, static_cast<uint8_t>(v | (1u << (bit & 7))));
}

void CardHardware::ClearBit(int bit) {
  if (bit < 0 || bit >= kIoBits) return;
  const uint16_t p = bit < 8 ? port::kPpiA : port::kPpiB;
  const uint8_t v = ports_.In(p);
  ports_.Out(p, static_cast<uint8_t>(v & ~(1u << (bit & 7))));
}

void CardHardware::SwitchLine(int16_t io, bool active) {
  if (io < 0) return;
  const bool inverted = io >= kIoInverted;
  const int bit = inverted ? io - kIoInverted : io;
  if (active != inverted) SetBit(bit);
  else ClearBit(bit);
}

void CardHardware::FlashPulse() {
  const int16_t io = calib_[Sig::Bltrigger].io;
  SwitchLine(io, true);
  clock_.sleepMs(kFlashPulseMs);
  SwitchLine(io, false);
}

std::string ComputeMcsDividers(float dwell, uint16_t length, McsDividers& out) {
  if (length > kMcsMaxLength) return "length =" + std::to_string(length) + ", zu groß!";
  if (length < kMcsMinLength) return "length =" + std::to_string(length) + ", zu klein!";
  const double d = dwell;
  // 655.35 s is 20000 * 65535 / 2 MHz, so past this check the loop below ends at 20000 at the
  // latest and the divider fits 16 bits.
  if (d > kMcsMaxDwell) return "dwell =" + common::FormatReal(d, 3, 0) + "s, zu groß!";
  auto tooShort = [d] {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%10.3E", d);
    return "dwell =" + std::string(buf) + "s, zu klein";
  };
  if (!(d > 0)) return tooShort();  // also a dwell that is not a number
  // 0.1 s is 200000 clock periods: prescaler 2 would need a divider of 100000, so 20 is taken with
  // divider 10000.
  long prescaler = 2;
  while (d * kMcsClockHz / static_cast<double>(prescaler) > 65535.0) prescaler *= 10;
  const long divider = std::lround(d * kMcsClockHz / static_cast<double>(prescaler));
  if (divider < 2) return tooShort();
  out.prescaler = static_cast<uint16_t>(prescaler);
  out.divider = static_cast<uint16_t>(divider);
  out.dwell = static_cast<float>(static_cast<double>(prescaler) * static_cast<double>(divider) / kMcsClockHz);
  return {};
}

bool CardHardware::SetupMCS(float& dwell, uint16_t length, bool flagB, bool flagC) {
  ports_.Out(port::kScalerReset, 0);
  McsDividers m;
  // A refusal comes after the reset write but before any timer write, and the caller's dwell keeps
  // its value.
  if (const std::string why = ComputeMcsDividers(dwell, length, m); !why.empty()) {
    Say(why);
    return false;
  }
  dwell = m.dwell;
  auto word = [this](uint16_t p, uint16_t v) {
    ports_.Out(p, static_cast<uint8_t>(v & 0xFF));
    ports_.Out(p, static_cast<uint8_t>(v >> 8));
  };
  // Timer chip: the dwell counter, the prescaler, then the channel counter of the sweep length.
  ports_.Out(port::kScalerTimerControl, 0x30);
  ports_.Out(port::kScalerTimerControl, 0x74);
  word(port::kScalerDwell, m.divider);
  ports_.Out(port::kScalerTimerControl, 0x34);
  ports_.Out(port::kScalerTimerControl, 0x30);
  ports_.Out(port::kScalerTimerControl, 0x34);
  word(port::kScalerPrescale, m.prescaler);
  ports_.Out(port::kScalerTimerControl, 0xB6);
  word(port::kScalerLength, length);
  for (uint8_t v : {0x01, 0x81, 0x01, 0x81}) ports_.Out(port::kScalerControl, v);
  ports_.Out(port::kScalerControl, static_cast<uint8_t>(0x80 | (flagB ? 0x03 : 0) | (flagC ? 0x08 : 0)));
  return true;
}

void CardHardware::ResetMCS() {
  // SetupMCS writes the real dwell time back, so it needs a variable; 2 us and 10 channels lie
  // within its limits.
  float scratch = 0.000002f;
  SetupMCS(scratch, 10, false, false);
  ports_.Out(port::kScalerControl, static_cast<uint8_t>(ports_.In(port::kScalerControl) | 0x81));
  // The counter is wider than the address because a 16-bit one would wrap from 0xFFFF to 0 and
  // never end the loop.
  for (uint32_t a = 0; a <= 0xFFFF; ++a) ports_.WriteMem(static_cast<uint16_t>(a), 0);
}

bool CardHardware::SweepRunning() {
  ports_.In(port::kScalerControl);
  return (ports_.In(port::kScalerControl) & 0x01) != 0;
}

// The mask drops bits 2 and 3, and bit 3 is the one SetupMCS sets for flagC, so adding sweeps does
// not affect the answer.
bool CardHardware::FalseTrigger() { return (ports_.In(port::kScalerControl) & 0xF3) == 0x02; }

uint32_t CardHardware::McsCount(int channel) {
  if (channel < 1 || channel > kMcsMaxLength) return 0;
  const auto a = static_cast<uint16_t>(4 * (channel - 1));
  uint32_t v = 0;
  // Four bytes per channel, lowest first, so the loop starts at the top one. Channel 4096 begins
  // at offset 16380; bytes 0x34, 0x12, 0, 0 give 0x1234.
  for (int b = 3; b >= 0; --b) v = v << 8 | ports_.ReadMem(static_cast<uint16_t>(a + b));
  return v;
}

}  // namespace acquire
