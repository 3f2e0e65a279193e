// Decay files: the in-memory decay record, the channel compression layout and the
// reader/writer of the ".dec" text format (header, then decays appended one after another).
//
//   common::DecReader in(sink);           // closes its file when destroyed
//   in.Open("run1.dec");                  // in.layout() from the file's header
//   while (in.isOpen()) { if (in.nextMrNr() < 5) in.Skip(); else in.Read(rec); }
//
//   common::DecWriter out(sink);          // a layout of its own, from the channel count
//   out.Open("sum.dec", in.layout().rawChannels);
//   out.Write(rec, /*withStartTime=*/true);   // durable on disk when it returns true
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/sysfile.h"

namespace common {

inline constexpr int kMaxChan = 62;          // compressed channels 1..62
inline constexpr int kMaxRawChannels = 4096;  // raw scaler channels per sweep
inline constexpr int kMinRawChannels = 7;     // fewer give records shorter than linesPerRecord
inline constexpr int kMaxNameLen = 11;        // gas names
inline constexpr int kMaxId = 999;            // disk and MR numbers are 0..999

// Map from compressed channels to raw channels: channel i holds raw channels
// chanEnd[i-1]+1 .. chanEnd[i]; chanEnd[0] = 1.
struct ChannelLayout {
  int16_t rawChannels = kMaxRawChannels;
  uint8_t firstChan = 1;
  uint8_t lastChan = 61;
  std::array<int16_t, kMaxChan + 1> chanEnd{};
  uint8_t linesPerRecord = 23;  // text lines of one decay, separator line included
};

// Sets firstChan, lastChan, chanEnd and linesPerRecord from layout.rawChannels
// (11 channels one raw channel wide, then six each of width 2, 4, 8, ...).
void ComputeChannelLayout(ChannelLayout& layout);
// The layout of rawChannels raw channels.
ChannelLayout ChannelLayoutFor(int rawChannels);

// One decay with its conditions. signal/weight use indices firstChan..lastChan (index 0 unused).
struct DecayRecord {
  int16_t diskNr = 0;
  int16_t mrNr = 0;
  float bgRate = 0;     // subtracted background, counts/s
  float dwellTime = 0;  // seconds per raw channel
  int16_t sweeps = 0;
  std::array<float, kMaxChan + 1> signal{};  // per-sweep mean counts, background subtracted
  std::array<float, kMaxChan + 1> weight{};  // inverse variance, computed on reading
  std::string nameInert, nameOHq, nameReakt, nameScav, nameReakt3;
  float blEnergie = 0;   // J
  float blFrequ = 0;     // 1/s
  float flowZelle = 0;   // ccm/min at cell pressure
  float pZelle = 0;      // mbar
  float TZelle = 0;      // K
  float startTime = 0;   // decimal hours
  float cInert = 0, cOHq = 0, cReakt = 0, cScav = 0, cReakt3 = 0;  // molecules/cm^3
};

// Where a decay begins in its file, found while reading it, to return to it later without
// reading the file from its start again.
struct DecayMark {
  int64_t offset = -1;  // -1: none
  long line = 0;
  int16_t diskNr = 0, mrNr = 0;
};

// Messages of the unit: `format` are the file-format messages the user sees on the
// program's screen ("falsches Format: ..."); `refusal` are refused values, damaged
// records and failed writes (command-line tools put these on standard error).
enum class DecMsg : uint8_t { format, refusal };
using DecMessageSink = std::function<void(DecMsg kind, std::string_view line)>;

// Reads one decay file at a time. Its layout is the one the file's header declares, its own:
// reading never changes what a writer writes.
class DecReader {
 public:
  explicit DecReader(DecMessageSink sink = {});
  ~DecReader();
  DecReader(const DecReader&) = delete;
  DecReader& operator=(const DecReader&) = delete;

  // Opens name, checks its header (which sets layout()) and stands on decay 1; false when no
  // decay is available there (a missing file says nothing, anything else gives a message).
  bool Open(std::string name);
  bool isOpen() const { return open_; }         // a decay is available at the read position
  bool damaged() const { return damaged_; }     // the reader stopped at a damaged decay (Open resets it)
  int16_t nextDiskNr() const { return nextDiskNr_; }  // identifier at the read position (0/0 when none)
  int16_t nextMrNr() const { return nextMrNr_; }
  const std::string& name() const { return name_; }  // the file last given to Open
  bool headerRead() const { return headerRead_; }  // Open found a whole header: layout() is the file's
  const ChannelLayout& layout() const { return layout_; }  // the same object for the reader's life

  // Reads the decay at the read position and moves on. Returns false (record unchanged)
  // when the reader is not open or the decay is damaged; a damaged decay exhausts the reader.
  bool Read(DecayRecord& rec);
  void Skip();
  // The decay at the read position (offset -1 when none).
  DecayMark Mark() const;
  // Opens name() again, then on to the decay m marks. False, with the reader at the file's
  // first decay, when the file no longer holds that decay there (it changed since).
  bool OpenAt(const DecayMark& m);
  void Close();

 private:
  struct Scan;
  void Message(DecMsg kind, std::string_view text) const;
  void ReadNextHeader(bool quiet = false);  // quiet: a damaged header is no message
  DecMessageSink sink_;
  ChannelLayout layout_;
  std::string name_;
  bool open_ = false;
  bool damaged_ = false;
  bool headerRead_ = false;
  int16_t nextDiskNr_ = 0, nextMrNr_ = 0;
  std::unique_ptr<Scan> scan_;
};

// Appends decays to one file through the file seam. Its layout comes from the raw channel count
// given to Open and nothing else.
class DecWriter {
 public:
  explicit DecWriter(DecMessageSink sink = {}, SysFiles& fs = RealSysFiles());
  ~DecWriter();
  DecWriter(const DecWriter&) = delete;
  DecWriter& operator=(const DecWriter&) = delete;

  // Opens name for appending decays of rawChannels raw channels; a missing or empty file gets a
  // header. Refused (false and a message): a channel count outside kMinRawChannels..kMaxRawChannels,
  // an existing file that is no regular file or declares another layout. A torn decay at the end
  // is cut off, with a message. Once the file is ready the one open before is closed; a refused
  // file leaves the writer as it was (its file, name and layout).
  bool Open(std::string name, int16_t rawChannels);
  bool isOpen() const { return out_ != nullptr; }
  const std::string& name() const { return name_; }  // the file open, or the last one open
  const ChannelLayout& layout() const { return layout_; }  // the same object for the writer's life
  // Appends one decay and syncs it to disk; false (and a message) when refused or not written,
  // and for a failed write the file is closed. Programs that write the same file at the same
  // time take turns.
  bool Write(const DecayRecord& rec, bool withStartTime);
  void Close();

 private:
  void Message(DecMsg kind, std::string_view text) const;
  bool PrepareAppend();
  DecMessageSink sink_;
  SysFiles& fs_;
  ChannelLayout layout_;
  std::string name_;
  std::unique_ptr<OutFile> out_;
  std::string text_;    // reused buffer for one decay
  std::string prefix_;  // line ends that must precede the next decay
};

// "  3/17": disk number, "/", MR number, padded on the left to 6 characters.
std::string FormatDecayId(int16_t disk, int16_t mr);

// File texts, as the writer produces them (CR LF line ends).
std::string FormatDecHeader(int linesPerRecord, int rawChannels);
void AppendDecayText(std::string& out, const ChannelLayout& layout, const DecayRecord& rec,
                     bool withStartTime);

}  // namespace common
