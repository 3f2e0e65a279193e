// Decay files: the in-memory decay record, the channel compression layout and the
// reader/writer of the ".dec" text format (header, then decays appended one after another).
//
//   common::DecFile dec(sink);            // one per program; closes its files when destroyed
//   dec.decReadName = "run1.dec";
//   dec.OpenDecRead();                    // sets the layout from the file's header
//   while (dec.decReadOpen) { if (dec.nextMrNr < 5) dec.SkipDecay(); else dec.ReadDecay(rec); }
//
//   dec.decWriteName = "sum.dec";         // layout must match (OpenDecRead or ComputeChannelLayout)
//   dec.OpenDecWrite(dec.rawChannels);
//   dec.WriteDecay(rec, /*withStartTime=*/true);   // durable on disk when it returns true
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

// Reader and writer state of one program. Fields carry the names the programs use directly.
class DecFile : public ChannelLayout {
 public:
  explicit DecFile(DecMessageSink sink = {}, SysFiles& fs = RealSysFiles());
  ~DecFile();
  DecFile(const DecFile&) = delete;
  DecFile& operator=(const DecFile&) = delete;

  std::string decReadName;   // file to read, set before OpenDecRead
  std::string decWriteName;  // file to append to, set before OpenDecWrite
  bool decReadOpen = false;  // a decay is available at the read position
  bool decWriteOpen = false;
  bool decReadDamaged = false;  // the reader stopped at a damaged decay (OpenDecRead resets it)
  int16_t nextDiskNr = 0, nextMrNr = 0;  // identifier at the read position (0/0 when none)

  void ComputeChannelLayout();  // from rawChannels
  void OpenDecRead();           // opens decReadName, checks the header, positions on decay 1
  // Reads the decay at the read position and moves on. Returns false (record unchanged)
  // when the reader is not open or the decay is damaged; a damaged decay exhausts the reader.
  bool ReadDecay(DecayRecord& rec);
  void SkipDecay();
  // The decay at the read position (offset -1 when none).
  DecayMark Mark() const;
  // OpenDecRead, then on to the decay m marks. False, with the reader at the file's first decay,
  // when the file no longer holds that decay there (it changed since).
  bool OpenDecReadAt(const DecayMark& m);
  void CloseDecRead();
  // Opens decWriteName for appending; a missing or empty file gets a header (linesPerRecord, n).
  // Refused (false and a message): an existing file that is no regular file or declares another
  // layout. A torn decay at the end is cut off, with a message.
  bool OpenDecWrite(int16_t n);
  // Appends one decay and syncs it to disk; false (and a message) when refused or not written.
  // Programs that write the same file at the same time take turns.
  bool WriteDecay(const DecayRecord& rec, bool withStartTime);
  void CloseDecWrite();

 private:
  struct Reader;
  struct Writer;
  void Message(DecMsg kind, std::string_view text) const;
  void ReadNextHeader(bool quiet = false);  // quiet: a damaged header is no message
  bool PrepareAppend();
  DecMessageSink sink_;
  SysFiles& fs_;
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<Writer> writer_;
};

// "  3/17": disk number, "/", MR number, padded on the left to 6 characters.
std::string FormatDecayId(int16_t disk, int16_t mr);

// File texts, as the writer produces them (CR LF line ends).
std::string FormatDecHeader(int linesPerRecord, int rawChannels);
void AppendDecayText(std::string& out, const ChannelLayout& layout, const DecayRecord& rec,
                     bool withStartTime);

}  // namespace common
