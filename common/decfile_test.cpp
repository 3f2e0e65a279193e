#include "common/decfile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/dectest_util.h"

namespace common {
namespace {

using testing::DecayText;
using testing::MakeDecay;
using testing::Messages;
using testing::ReadAll;
using testing::ReadText;
using testing::WriteText;

// rawChannels has to be set before ComputeChannelLayout, which derives the channel table from it.
// The count must fit int16_t; the callers here pass 1 to 4096.
ChannelLayout Layout(int raw) {
  ChannelLayout l;
  l.rawChannels = static_cast<int16_t>(raw);
  ComputeChannelLayout(l);
  return l;
}

// FPK_SOURCE_DIR comes from the build, so the golden file is found whatever directory the test
// runs in.
std::string Golden(const char* name) { return std::string(FPK_SOURCE_DIR) + "/common/testdata/" + name; }

// Writes decays with the unit's writer into a fresh file.
void WriteDecays(const std::string& path, const std::vector<DecayRecord>& recs, bool withStartTime = true,
                 int raw = 4096) {
  std::filesystem::remove(path);
  DecWriter dec;
  ASSERT_TRUE(dec.Open(path, static_cast<int16_t>(raw)));
  for (const auto& r : recs) ASSERT_TRUE(dec.Write(r, withStartTime));
}

// chanEnd[i] is the last raw channel that channel i covers, so channel i spans chanEnd[i-1]+1 to
// chanEnd[i]. With 4096 raw channels, channel 11 is 1 wide (12), channel 12 is 2 wide (13..14),
// channel 59 is 256 wide and channel 60 is 512 wide.
TEST(ChannelLayout, KnownLayouts) {
  auto l = Layout(4096);
  EXPECT_EQ(l.firstChan, 1);
  EXPECT_EQ(l.lastChan, 61);
  // 23 lines are 4 for identifier, dwell time, sweeps and background, 11 for the 61 channels (5 on
  // the first line, then 6 per line), 7 for the conditions and 1 empty line.
  EXPECT_EQ(l.linesPerRecord, 23);
  EXPECT_EQ(l.chanEnd[0], 1);
  EXPECT_EQ(l.chanEnd[1], 2);
  EXPECT_EQ(l.chanEnd[11], 12);
  EXPECT_EQ(l.chanEnd[12], 14);
  EXPECT_EQ(l.chanEnd[17], 24);
  EXPECT_EQ(l.chanEnd[58], 2816);
  EXPECT_EQ(l.chanEnd[59], 3072);
  EXPECT_EQ(l.chanEnd[60], 3584);
  EXPECT_EQ(l.chanEnd[61], 4096);
  l = Layout(100);
  EXPECT_EQ(l.lastChan, 30);
  EXPECT_EQ(l.linesPerRecord, 18);
  EXPECT_EQ(l.chanEnd[29], 96);
  // The last channel ends at the raw count itself, here covering 97..100.
  EXPECT_EQ(l.chanEnd[30], 100);
  l = Layout(7);
  // Seven raw channels leave every channel one wide: channel 1 is raw channel 2 and channel 6 is
  // raw channel 7.
  EXPECT_EQ(l.lastChan, 6);
  EXPECT_EQ(l.linesPerRecord, 14);
}

// For every readable raw channel count, a written decay has exactly linesPerRecord lines and
// the channels are strictly increasing and end at the raw channel count.
TEST(ChannelLayout, RecordLineCountMatchesForAllRawCounts) {
  // ASSERT rather than EXPECT stops at the first bad count, which the message names, instead of
  // failing again for the thousands that follow.
  for (int raw = kMinRawChannels; raw <= kMaxRawChannels; ++raw) {
    auto l = Layout(raw);
    ASSERT_EQ(l.chanEnd[l.lastChan], raw) << raw;
    for (int i = 1; i <= l.lastChan; ++i) ASSERT_LT(l.chanEnd[i - 1], l.chanEnd[i]) << raw;
    auto text = DecayText(l, MakeDecay(l, 1, 1));
    std::size_t lines = 0;
    // Stepping by 2 moves past the line end just found; without it find would return the same
    // position forever.
    for (std::size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    ASSERT_EQ(lines, l.linesPerRecord) << raw;
  }
  // Short layouts that the reader refuses: their records are one line short.
  for (int raw = 1; raw < kMinRawChannels; ++raw) EXPECT_EQ(Layout(raw).lastChan, std::max(1, raw - 1));
}

// Checks the writer against the golden file, then the reader against the same file, then writes
// what was read. The last step catches values that lose digits on the way through the reader, even
// where the single fields look right.
TEST(DecayFile, WriterMatchesGoldenFileAndRoundTripsByteForByte) {
  auto l = Layout(4096);
  auto a = MakeDecay(l, 3, 17);
  auto b = MakeDecay(l, 3, 18, 20);
  b.nameReakt = "Cyclohexan1";  // 11 characters
  b.cReakt = 0;                 // its text ends in a blank
  b.nameReakt3 = "Isopren";
  b.bgRate = 0;
  WriteDecays("golden.dec", {a, b});
  EXPECT_EQ(ReadText("golden.dec"), ReadText(Golden("two_decays.dec")));

  Messages msgs;
  auto back = ReadAll(Golden("two_decays.dec"), &msgs);
  EXPECT_EQ(msgs.all(), "");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].nameReakt, "Cyclohexan1");
  EXPECT_EQ(back[1].cReakt, 0.0f);
  // The file holds totals over all sweeps and the reader divides by the sweeps, so exact equality
  // requires that this division gives back the original float.
  for (std::size_t i = 1; i <= 61; ++i) EXPECT_EQ(back[0].signal[i], a.signal[i]) << i;
  WriteDecays("again.dec", back);
  EXPECT_EQ(ReadText("again.dec"), ReadText(Golden("two_decays.dec")));
}

// The start time is an optional third value after cell pressure and temperature. 15.125 is exact
// in binary, so the value read back can be compared without a tolerance.
TEST(DecayFile, StartTimeOnlyInThreeValueForm) {
  auto l = Layout(4096);
  auto r = MakeDecay(l, 1, 5);
  auto with = DecayText(l, r, true), without = DecayText(l, r, false);
  EXPECT_NE(with.find("  100.0  298.2 15.125\r\n"), std::string::npos) << with;
  EXPECT_NE(without.find("  100.0  298.2\r\n"), std::string::npos) << without;
  WriteDecays("nostart.dec", {r}, false);
  auto back = ReadAll("nostart.dec");
  ASSERT_EQ(back.size(), 1u);
  // The record had 15.125, but the two-value form does not carry it, so the reader reports 0.
  EXPECT_EQ(back[0].startTime, 0.0f);
  WriteDecays("start.dec", {r}, true);
  EXPECT_EQ(ReadAll("start.dec").at(0).startTime, 15.125f);
}

// A number that fills its field still stands apart from the one before it, so the decay reads
// back (a start time of 100 h ran into the temperature: "298.2100.000").
TEST(DecayFile, FieldsThatFillTheirWidthStayApart) {
  auto l = Layout(4096);
  auto r = MakeDecay(l, 1, 5);
  r.startTime = 300.01f;
  r.TZelle = 12345.6f;
  r.blFrequ = 1234.5f;
  const std::string text = DecayText(l, r, true);
  EXPECT_NE(text.find(" 12345.6 300.010\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 1234.50"), std::string::npos) << text;
  WriteDecays("wide.dec", {r}, true);
  const auto back = ReadAll("wide.dec");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].startTime, 300.01f);
  EXPECT_EQ(back[0].TZelle, 12345.6f);
  EXPECT_EQ(back[0].blFrequ, 1234.5f);
}

// A hand-written file in the old layout: text before the header, two-value T1 and T2,
// names after the number, LF-only line ends in places.
TEST(DecayFile, ReadsOldFormsAndDerivesWeights) {
  const std::string old =
      "Messung vom Dienstag\r\n"
      "ANFANG DER UEBERTRAGUNG\r\n"
      "18  100 6\r\n"
      "\r\n"
      "    2   41\r\n"
      "   2\r\n"
      "  10\r\n"
      " 1000\r\n"
      "       100    90    80    70    60\r\n"
      "     50    40    30    20    10     0\n"
      "    -10    20    20    20    20    20\r\n"
      "     20    20    20    20    20    20\r\n"
      "     20    20    20    20    20    20\r\n"
      "     20\r\n"
      "  50.00   5.00\r\n"
      "  50.00  300.0\r\n"
      "  2.400E18 Ar\r\n"
      "  1.000E15  H2O2\r\n"
      "   0  Ethylbenzol\r\n"
      "  3.000E16 Sauerstoffx\r\n"
      "  0.000 \x8e\x84thylbenzolxyz\r\n"
      "\r\n";
  WriteText("old.dec", old);
  Messages msgs;
  DecReader dec(msgs.sink());
  dec.Open("old.dec");
  ASSERT_TRUE(dec.isOpen()) << msgs.all();
  EXPECT_EQ(dec.layout().rawChannels, 100);
  EXPECT_EQ(dec.layout().lastChan, 30);
  EXPECT_EQ(dec.nextDiskNr(), 2);
  EXPECT_EQ(dec.nextMrNr(), 41);
  DecayRecord r;
  r.signal[40] = 7;  // outside the layout: left as it was
  ASSERT_TRUE(dec.Read(r));
  EXPECT_FALSE(dec.isOpen());
  EXPECT_EQ(msgs.all(), "");
  EXPECT_FLOAT_EQ(r.dwellTime, 2e-6f);
  EXPECT_EQ(r.sweeps, 10);
  EXPECT_EQ(r.bgRate, 1000);
  EXPECT_FLOAT_EQ(r.signal[1], 10);
  EXPECT_FLOAT_EQ(r.signal[12], -1);
  EXPECT_FLOAT_EQ(r.signal[30], 2);
  EXPECT_EQ(r.signal[40], 7);
  // weight = sweeps / (width * dwell * bg + signal): channel 1 is 1 wide, channel 30 covers 97..100.
  EXPECT_FLOAT_EQ(r.weight[1], 10 / (1 * 2e-6f * 1000 + 10.0f));
  EXPECT_FLOAT_EQ(r.weight[30], 10 / (4 * 2e-6f * 1000 + 2.0f));
  EXPECT_EQ(r.weight[12], 0);  // denominator negative: no weight
  EXPECT_EQ(r.flowZelle, 10000.0f);
  EXPECT_EQ(r.startTime, 0.0f);
  EXPECT_EQ(r.pZelle, 50);
  EXPECT_FLOAT_EQ(r.TZelle, 300);
  EXPECT_EQ(r.nameInert, "Ar");
  EXPECT_EQ(r.nameOHq, "H2O2");
  EXPECT_EQ(r.nameReakt, "Ethylbenzol");
  EXPECT_EQ(r.cReakt, 0);
  EXPECT_EQ(r.nameScav, "Sauerstoffx");
  EXPECT_EQ(r.nameReakt3, "\x8e\x84thylbenzo");  // old single-byte text: 11 bytes
}

// With no sweeps the usual division of total by sweeps would be 0/0. The reader must give plain
// zeros, since a NaN would spread through later sums.
TEST(DecayFile, ZeroSweepsGiveNoSignalAndNoWeight) {
  auto l = Layout(4096);
  auto r = MakeDecay(l, 1, 1, 0);
  WriteDecays("zero.dec", {r});
  auto back = ReadAll("zero.dec");
  ASSERT_EQ(back.size(), 1u);
  for (std::size_t i = 1; i <= 61; ++i) {
    EXPECT_EQ(back[0].signal[i], 0) << i;
    EXPECT_EQ(back[0].weight[i], 0) << i;
  }
}

TEST(DecayFile, SkipDecayWalksIdentifiersAndExhausts) {
  auto l = Layout(4096);
  WriteDecays("three.dec", {MakeDecay(l, 1, 7), MakeDecay(l, 1, 8), MakeDecay(l, 2, 9)});
  DecReader dec;
  dec.Open("three.dec");
  ASSERT_TRUE(dec.isOpen());
  EXPECT_EQ(dec.nextMrNr(), 7);
  dec.Skip();
  EXPECT_EQ(dec.nextMrNr(), 8);
  DecayRecord r;
  ASSERT_TRUE(dec.Read(r));
  EXPECT_EQ(r.mrNr, 8);
  EXPECT_EQ(dec.nextDiskNr(), 2);
  EXPECT_EQ(dec.nextMrNr(), 9);
  dec.Skip();
  EXPECT_FALSE(dec.isOpen());
  EXPECT_EQ(dec.nextMrNr(), 0);
  EXPECT_FALSE(dec.Read(r));  // does nothing when exhausted
  EXPECT_EQ(r.mrNr, 8);
}

// A mark returns the reader to its decay, also beyond the reader's first buffer and with
// identifiers that repeat; in a file that changed since, a mark that no longer fits starts the
// file over without a message.
TEST(DecayFile, MarksReturnToTheirDecays) {
  auto l = Layout(4096);
  std::vector<DecayRecord> recs;
  for (int i = 0; i < 1000; ++i) {
    recs.push_back(MakeDecay(l, 1, static_cast<int16_t>(i % 3)));
    recs.back().pZelle = static_cast<float>(i);
  }
  WriteDecays("many.dec", recs);
  ASSERT_GT(std::filesystem::file_size("many.dec"), 2u << 18);  // several buffers of the reader
  Messages msgs;
  DecReader dec(msgs.sink());
  EXPECT_EQ(dec.Mark().offset, -1);  // not open
  dec.Open("many.dec");
  std::vector<DecayMark> marks;
  DecayRecord r;
  while (dec.isOpen()) {
    marks.push_back(dec.Mark());
    ASSERT_TRUE(dec.Read(r));
  }
  ASSERT_EQ(marks.size(), 1000u);
  for (int i : {999, 0, 1, 437, 998, 2}) {
    ASSERT_TRUE(dec.OpenAt(marks[static_cast<size_t>(i)])) << i;
    ASSERT_TRUE(dec.Read(r));
    EXPECT_EQ(r.pZelle, static_cast<float>(i));
    EXPECT_EQ(r.mrNr, i % 3);
    if (i == 999) continue;
    ASSERT_TRUE(dec.Read(r));
    EXPECT_EQ(r.pZelle, static_cast<float>(i + 1));
  }
  // The file changed: 500 decays, then a shorter one whose offsets fall inside decays.
  recs.resize(500);
  WriteDecays("many.dec", recs);
  EXPECT_FALSE(dec.OpenAt(marks[700]));
  EXPECT_TRUE(dec.isOpen());
  EXPECT_EQ(dec.Mark().offset, marks[0].offset);
  EXPECT_TRUE(dec.OpenAt(marks[499]));
  std::string text = ReadText("many.dec");
  text.erase(static_cast<size_t>(marks[1].offset), 7);
  WriteText("many.dec", text);
  for (int i : {5, 300, 499}) {
    EXPECT_FALSE(dec.OpenAt(marks[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(dec.nextMrNr(), 0);
    EXPECT_FALSE(dec.damaged());
  }
  EXPECT_EQ(msgs.all(), "");
  EXPECT_FALSE(dec.OpenAt(DecayMark{}));
  EXPECT_TRUE(dec.isOpen());
}

TEST(DecayFile, CreatesHeaderOnceThenAppends) {
  auto l = Layout(4096);
  std::filesystem::remove("app.dec");
  {
    DecWriter dec;
    ASSERT_TRUE(dec.Open("app.dec", 4096));
    ASSERT_TRUE(dec.Write(MakeDecay(l, 1, 1), true));
  }
  const std::string header = "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n";
  EXPECT_EQ(ReadText("app.dec"), header + DecayText(l, MakeDecay(l, 1, 1)));
  {
    DecWriter dec;
    ASSERT_TRUE(dec.Open("app.dec", 4096));
    ASSERT_TRUE(dec.Write(MakeDecay(l, 1, 2), true));
  }
  EXPECT_EQ(ReadText("app.dec"), header + DecayText(l, MakeDecay(l, 1, 1)) + DecayText(l, MakeDecay(l, 1, 2)));
}

// Appending never mixes layouts: a decay after a header of another layout, or in a file
// without a header, could not be read back and would hide every later decay.
TEST(DecayFile, AppendsOnlyToFilesOfTheSameLayout) {
  auto l = Layout(4096);
  const std::string header = "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n";
  struct Case {
    const char* what;
    std::string before;
    bool appends;
  } cases[] = {
      {"same layout after leading lines", "Kopf\r\n" + header, true},
      {"empty file gets a header", "", true},
      {"header of 100 raw channels", "ANFANG DER UEBERTRAGUNG\r\n18  100 6\r\n\r\n", false},
      {"same lines per record, other channel count", "ANFANG DER UEBERTRAGUNG\r\n23 4095 6\r\n\r\n", false},
      {"no header", "Protokoll vom Montag\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("mix.dec", c.before);
    Messages msgs;
    DecWriter dec(msgs.sink());
    const bool opened = dec.Open("mix.dec", 4096) && dec.Write(MakeDecay(l, 1, 1), true);
    EXPECT_EQ(opened, c.appends) << c.what;
    if (c.appends) {
      EXPECT_EQ(ReadText("mix.dec"), (c.before.empty() ? header : c.before) + DecayText(l, MakeDecay(l, 1, 1)))
          << c.what;
    } else {
      EXPECT_EQ(ReadText("mix.dec"), c.before) << c.what;
      ASSERT_EQ(msgs.got.size(), 1u) << c.what;
      EXPECT_EQ(msgs.got[0].first, DecMsg::refusal);
    }
  }
}

// Old files may end in character 26; appending overwrites it so the new decay is seen.
TEST(DecayFile, CharacterTwentySixEndsDataAndIsOverwrittenOnAppend) {
  auto l = Layout(4096);
  WriteDecays("eof.dec", {MakeDecay(l, 1, 1)});
  WriteText("eof.dec", ReadText("eof.dec") + "\x1a" + "junk after the end");
  EXPECT_EQ(ReadAll("eof.dec").size(), 1u);
  DecWriter dec;
  ASSERT_TRUE(dec.Open("eof.dec", 4096));
  ASSERT_TRUE(dec.Write(MakeDecay(l, 1, 2), true));
  Messages msgs;
  auto back = ReadAll("eof.dec", &msgs);
  ASSERT_EQ(back.size(), 2u) << msgs.all();
  EXPECT_EQ(back[1].mrNr, 2);
}

TEST(DecayFile, WriterCleansNamesAndRefusesUnwritableRecords) {
  auto l = Layout(4096);
  auto r = MakeDecay(l, 1, 1);
  r.nameInert = " N2\r\nx";
  r.nameReakt = "Methylcyclohexan";
  r.nameScav = "\xc3\x84thylbenzol!";  // UTF-8: cut after 11 characters, not 11 bytes
  r.nameReakt3 = "Cyclohexan Z";         // cut before a blank: no trailing blank
  auto text = DecayText(l, r);
  EXPECT_NE(text.find(" N2  x\r\n"), std::string::npos);
  EXPECT_NE(text.find(" Methylcyclo\r\n"), std::string::npos);
  EXPECT_NE(text.find(" \xc3\x84thylbenzol\r\n"), std::string::npos);
  EXPECT_NE(text.find(" Cyclohexan\r\n"), std::string::npos);

  struct Bad {
    const char* what;
    void (*spoil)(DecayRecord&);
  };
  const Bad bads[] = {
      {"MR number 1000", [](DecayRecord& d) { d.mrNr = 1000; }},
      {"negative disk", [](DecayRecord& d) { d.diskNr = -1; }},
      {"negative sweeps", [](DecayRecord& d) { d.sweeps = -3; }},
      {"NaN signal", [](DecayRecord& d) { d.signal[5] = std::nanf(""); }},
      {"infinite pressure", [](DecayRecord& d) { d.pZelle = INFINITY; }},
      {"total beyond float", [](DecayRecord& d) { d.signal[3] = 3e38f; }},
  };
  std::filesystem::remove("bad.dec");
  Messages msgs;
  DecWriter dec(msgs.sink());
  ASSERT_TRUE(dec.Open("bad.dec", 4096));
  for (const auto& b : bads) {
    auto d = r;
    b.spoil(d);
    msgs.got.clear();
    EXPECT_FALSE(dec.Write(d, true)) << b.what;
    EXPECT_EQ(msgs.got.size(), 1u) << b.what;
    EXPECT_TRUE(dec.isOpen()) << b.what;
  }
  EXPECT_TRUE(dec.Write(r, true));
  EXPECT_EQ(ReadAll("bad.dec").size(), 1u);
}

TEST(DecayFile, HeaderChecks) {
  struct Case {
    const char* what;
    std::string text;
    DecMsg kind;
    const char* message;  // empty: no message expected
  };
  const std::string marker = "ANFANG DER UEBERTRAGUNG\r\n";
  const Case cases[] = {
      {"header only", marker + "23 4096 6\r\n\r\n", DecMsg::format, ""},
      {"empty file", "", DecMsg::format, "falsches Format: kein ANFANG DER UEBERTRAGUNG"},
      {"no marker", "ANFANG DER UEBERTRAGUNG \r\n23 4096 6\r\n", DecMsg::format,
       "falsches Format: kein ANFANG DER UEBERTRAGUNG"},
      {"marker is the last line", "x\r\n" + marker, DecMsg::format, "falsches Format: kein ANFANG DER UEBERTRAGUNG"},
      {"marker after a long line", std::string(300, 'A') + "\r\n" + marker + "23 4096 6\r\n\r\n", DecMsg::format, ""},
      {"lines per record wrong", marker + "22 4096 6\r\n\r\n", DecMsg::format, "falsches Format: lines per Record"},
      {"layout not numbers", marker + "zz 4096 6\r\n\r\n", DecMsg::format, "falsches Format: lines per Record"},
      {"lines per record above 255", marker + "300 4096 6\r\n", DecMsg::refusal,
       "h.dec: lines per Record 300 ausserhalb 0..255"},
      {"raw count 6", marker + "14    6 6\r\n", DecMsg::refusal, "h.dec: Kanalzahl 6 nicht lesbar (erlaubt 7..4096)"},
      {"raw count 5000", marker + "23 5000 6\r\n", DecMsg::refusal,
       "h.dec: Kanalzahl 5000 nicht lesbar (erlaubt 7..4096)"},
      {"raw count negative", marker + "14   -1 6\r\n", DecMsg::refusal,
       "h.dec: Kanalzahl -1 nicht lesbar (erlaubt 7..4096)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("h.dec", c.text);
    Messages msgs;
    DecReader dec(msgs.sink());
    dec.Open("h.dec");
    EXPECT_FALSE(dec.isOpen()) << c.what;
    if (*c.message == '\0') {
      EXPECT_EQ(msgs.all(), "") << c.what;
    } else {
      ASSERT_EQ(msgs.got.size(), 1u) << c.what << "\n" << msgs.all();
      EXPECT_EQ(msgs.got[0].first, c.kind) << c.what;
      EXPECT_EQ(msgs.got[0].second, c.message) << c.what;
    }
  }
  Messages msgs;
  DecReader dec(msgs.sink());
  dec.Open("no_such_file.dec");
  EXPECT_FALSE(dec.isOpen());
  EXPECT_EQ(msgs.all(), "");
}

// Damage in the second of three decays: the first reads intact, then one message and the
// reader is exhausted; nothing crashes and no garbage record is handed out.
TEST(DecayFile, DamagedRecordsExhaustTheReaderWithAMessage) {
  auto l = Layout(4096);
  const std::string header = "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n";
  const std::string first = DecayText(l, MakeDecay(l, 1, 1));
  const std::string second = DecayText(l, MakeDecay(l, 1, 2));
  const std::string third = DecayText(l, MakeDecay(l, 1, 3));
  auto replace = [&](std::string s, const std::string& from, const std::string& to) {
    auto p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    return s.replace(p, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string damaged;  // replaces the second decay
    const char* message;
    bool last = false;  // the damaged decay ends the file
  };
  const Case cases[] = {
      {"truncated in the data", second.substr(0, 200), "Dateiende", true},
      {"truncated in the conditions", second.substr(0, second.size() - 60), "Dateiende", true},
      {"truncated in the identifier", second.substr(0, 7), "Dateiende", true},
      {"MR number 1000", replace(second, "    1    2\r\n", "    1 1000\r\n"), "Decay-Nummer 1/1000 ausserhalb 0..999"},
      {"negative disk number", replace(second, "    1    2\r\n", "   -4    2\r\n"), "Decay-Nummer -4/2 ausserhalb"},
      {"identifier not a number", replace(second, "    1    2\r\n", "    1    x\r\n"), "keine ganze Zahl: x"},
      {"sweeps above int16", replace(second, "\r\n 200\r\n", "\r\n40000\r\n"), "40000 ausserhalb 0..32767"},
      {"negative sweeps", replace(second, "\r\n 200\r\n", "\r\n  -2\r\n"), "-2 ausserhalb 0..32767"},
      {"NaN text", replace(second, "  300\r\n", "  NaN\r\n"), "keine Zahl: NaN"},
      {"Inf text", replace(second, "  100.0  298.2", "  inf  298.2"), "keine Zahl: inf"},
      {"huge number", replace(second, "  300\r\n", " 1e9999\r\n"), "keine Zahl: 1e9999"},
      {"beyond double", replace(second, "  300\r\n", " 1e999\r\n"), "keine Zahl: 1e999"},
      {"beyond float", replace(second, "  300\r\n", " 1e300\r\n"), "Zahl zu gross: 1e300"},
      {"hex number", replace(second, "  300\r\n", " 0x12c\r\n"), "keine Zahl: 0x12c"},
      {"binary junk", replace(second, "  100.0  298.2", std::string("  \x81\xff\x01\x7f", 6)), "keine Zahl"},
      {"overlong token", replace(second, "  300\r\n", " " + std::string(200, '7') + "\r\n"), "Zahl zu lang"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("dmg.dec", header + first + c.damaged + (c.last ? "" : third));
    Messages msgs;
    auto back = ReadAll("dmg.dec", &msgs);
    ASSERT_GE(back.size(), 1u) << c.what;
    EXPECT_EQ(back.size(), 1u) << c.what;
    EXPECT_EQ(back[0].mrNr, 1) << c.what;
    EXPECT_EQ(DecayText(l, back[0]), first) << c.what;
    ASSERT_EQ(msgs.got.size(), 1u) << c.what << "\n" << msgs.all();
    EXPECT_EQ(msgs.got[0].first, DecMsg::refusal) << c.what;
    EXPECT_NE(msgs.got[0].second.find(c.message), std::string::npos) << c.what << ": " << msgs.got[0].second;
  }
}

TEST(DecayFile, ExponentNumbersAndLongNameLinesRead) {
  auto l = Layout(4096);
  auto text = DecayText(l, MakeDecay(l, 1, 1));
  auto p = text.find("  300\r\n");
  text.replace(p, 7, " 3.0E2\r\n");
  p = text.find(" He\r\n");
  // The reader must consume the whole long line although it keeps only 11 characters; a rest left
  // unread would be taken for the next condition line.
  text.replace(p, 5, " He" + std::string(400, ' ') + "trailing\r\n");
  WriteText("exp.dec", "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n" + text);
  Messages msgs;
  auto back = ReadAll("exp.dec", &msgs);
  ASSERT_EQ(back.size(), 1u) << msgs.all();
  EXPECT_EQ(back[0].bgRate, 300);
  EXPECT_EQ(back[0].nameInert, "He");  // the first 11 characters after trimming, trimmed again
}

// Every call of the writer's file system seam may fail: the failure is reported, and the file
// then holds only the header and the decays that were acknowledged (or nothing).
TEST(DecayFile, EveryFailingSystemCallIsReportedAndLeavesReadableFile) {
  auto l = Layout(4096);
  for (int failAt = 1;; ++failAt) {
    std::filesystem::remove("seam.dec");
    FailingSysFiles fs(failAt);
    Messages msgs;
    int acked = 0;
    bool anyFailure = false;
    {
      DecWriter dec(msgs.sink(), fs);
      if (dec.Open("seam.dec", 4096)) {
        for (int16_t mr = 1; mr <= 3; ++mr) {
          if (dec.Write(MakeDecay(l, 1, mr), true)) {
            ++acked;
          } else {
            anyFailure = true;
            break;
          }
        }
      } else {
        anyFailure = true;
      }
    }
    if (fs.calls() < failAt) break;  // every call has had its turn
    EXPECT_TRUE(anyFailure || !msgs.got.empty()) << "call " << failAt << " failed silently";
    if (anyFailure) {
      EXPECT_FALSE(msgs.got.empty()) << "call " << failAt;
    }
    // A file created just before its header failed stays empty (another writer may already have
    // it open); it gets its header from the next writer.
    if (acked == 0 && std::filesystem::exists("seam.dec") && std::filesystem::file_size("seam.dec") == 0) continue;
    Messages readMsgs;
    auto back = ReadAll("seam.dec", &readMsgs);
    EXPECT_EQ(static_cast<int>(back.size()), acked) << "call " << failAt << "\n" << readMsgs.all();
    EXPECT_EQ(readMsgs.all(), "") << "call " << failAt;
    ASSERT_LT(failAt, 100);
  }
}

// An existing output is appended to in place or refused, never replaced by a new file.
TEST(DecayFile, ExistingOutputsAreAppendedInPlaceOrRefused) {
  namespace fs = std::filesystem;
  auto l = Layout(4096);
  const std::string header = "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n";
  const std::string decay = DecayText(l, MakeDecay(l, 1, 1));
  fs::remove_all("outs");
  fs::create_directories("outs/dir");
  WriteText("outs/empty.dec", "");
  ::chmod("outs/empty.dec", 0604);
  WriteText("outs/real.dec", header);
  fs::create_symlink("real.dec", "outs/link.dec");
  ASSERT_EQ(::mkfifo("outs/fifo.dec", 0600), 0);
  fs::create_symlink("/dev/null", "outs/null.dec");
  fs::create_symlink("nowhere.dec", "outs/dangling.dec");
  struct stat before {};
  ASSERT_EQ(::stat("outs/empty.dec", &before), 0);
  struct Case {
    const char* name;
    bool appends;
    const char* message;
  } cases[] = {
      {"outs/empty.dec", true, ""},
      {"outs/link.dec", true, ""},
      {"outs/fifo.dec", false, "outs/fifo.dec: not a regular file, nichts angehaengt"},
      {"outs/null.dec", false, "outs/null.dec: not a regular file, nichts angehaengt"},
      {"outs/dir", false, "outs/dir: not a regular file, nichts angehaengt"},
      {"outs/dangling.dec", false, "Schreibfehler: outs/dangling.dec: open: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Messages msgs;
    DecWriter dec(msgs.sink());
    const bool ok = dec.Open(c.name, 4096) && dec.Write(MakeDecay(l, 1, 1), true);
    EXPECT_EQ(ok, c.appends) << c.name;
    EXPECT_EQ(msgs.all(), *c.message ? "[refusal] " + std::string(c.message) + "\n" : "") << c.name;
  }
  struct stat after {};
  ASSERT_EQ(::stat("outs/empty.dec", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(ReadText("outs/empty.dec"), header + decay);
  EXPECT_TRUE(fs::is_symlink("outs/link.dec"));
  EXPECT_EQ(ReadText("outs/real.dec"), header + decay);
  EXPECT_TRUE(fs::is_fifo("outs/fifo.dec"));
  EXPECT_TRUE(fs::is_symlink("outs/null.dec"));
  EXPECT_FALSE(fs::exists("outs/nowhere.dec"));
}

// A decay whose writer died before its sync was never reported saved: it is cut off before the
// next decay goes in, with a message, and the decays before it stay.
TEST(DecayFile, TornLastDecayIsCutBeforeAppending) {
  auto l = Layout(4096);
  const std::string header = "ANFANG DER UEBERTRAGUNG\r\n23 4096 6\r\n\r\n";
  const std::string one = DecayText(l, MakeDecay(l, 1, 1));
  const std::string two = DecayText(l, MakeDecay(l, 1, 2));
  const std::string three = DecayText(l, MakeDecay(l, 1, 3));
  struct Case {
    const char* what;
    std::string before;  // file before the append
    std::string kept;    // what stays of it
    bool message;
  } cases[] = {
      {"complete", header + one + two, header + one + two, false},
      {"torn in the data", header + one + two.substr(0, 200), header + one, true},
      {"torn in the identifier", header + one + two.substr(0, 4), header + one, true},
      {"separator line missing", header + one + two.substr(0, two.size() - 2), header + one, true},
      {"torn inside the last line end", header + one + two.substr(0, two.size() - 1), header + one, true},
      {"first decay torn", header + one.substr(0, 300), header, true},
      {"header without its empty line", header.substr(0, header.size() - 2), header, false},
      {"header cut after its numbers", header.substr(0, header.size() - 4), header, false},
      {"leading lines, torn first decay", "Kopf\r\n" + header + one.substr(0, 20), "Kopf\r\n" + header, true},
      {"old file ending in character 26", header + one + "\x1a", header + one, false},
      {"torn before character 26", header + one + two.substr(0, 50) + "\x1a", header + one, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("torn.dec", c.before);
    Messages msgs;
    {
      DecWriter dec(msgs.sink());
      ASSERT_TRUE(dec.Open("torn.dec", 4096)) << c.what << "\n" << msgs.all();
      ASSERT_TRUE(dec.Write(MakeDecay(l, 1, 3), true)) << c.what;
    }
    EXPECT_EQ(ReadText("torn.dec"), c.kept + three) << c.what;
    if (c.message) {
      ASSERT_EQ(msgs.got.size(), 1u) << c.what << "\n" << msgs.all();
      EXPECT_NE(msgs.got[0].second.find("torn.dec: unvollstaendiges Decay am Dateiende abgeschnitten ("),
                std::string::npos)
          << msgs.got[0].second;
    } else {
      EXPECT_EQ(msgs.all(), "") << c.what;
    }
  }
  {
    // Beyond the first look at the end: a long file, torn.
    std::string many = header;
    for (int16_t mr = 1; mr <= 150; ++mr) many += DecayText(l, MakeDecay(l, 1, mr));
    WriteText("long.dec", many + two.substr(0, 500));
    Messages msgs;
    DecWriter dec(msgs.sink());
    ASSERT_TRUE(dec.Open("long.dec", 4096));
    EXPECT_EQ(ReadText("long.dec"), many);
    EXPECT_EQ(msgs.got.size(), 1u);
  }
  // A tail longer than a decay without its end is not ours to cut.
  std::string noEnd = one.substr(0, one.size() - 2);
  WriteText("torn.dec", header + noEnd + noEnd);
  Messages msgs;
  DecWriter dec(msgs.sink());
  EXPECT_FALSE(dec.Open("torn.dec", 4096));
  EXPECT_EQ(msgs.all(), "[refusal] torn.dec: Dateiende ist kein Decay-Ende, nichts angehaengt\n");
  EXPECT_EQ(ReadText("torn.dec"), header + noEnd + noEnd);
}

// Only regular files are read; a missing one stays silent, anything else is named.
TEST(DecayFile, ReaderOpensOnlyRegularFiles) {
  namespace fs = std::filesystem;
  fs::remove_all("rd");
  fs::create_directories("rd/dir");
  ASSERT_EQ(::mkfifo("rd/fifo.dec", 0600), 0);
  fs::create_symlink("/dev/zero", "rd/zero.dec");
  for (const char* name : {"rd/fifo.dec", "rd/zero.dec", "rd/dir"}) {
    Messages msgs;
    DecReader dec(msgs.sink());
    dec.Open(name);
    EXPECT_FALSE(dec.isOpen());
    EXPECT_EQ(msgs.all(), "[refusal] " + std::string(name) + ": not a regular file\n");
  }
}

// Reader and writer each keep their own layout: reading a file of another layout between two
// decays changes nothing of what the writer appends, and the writer's layout is the one of the
// channel count it was opened with.
TEST(DecayFile, ReaderAndWriterKeepLayoutsOfTheirOwn) {
  const ChannelLayout l4096 = Layout(4096), l100 = Layout(100);
  WriteDecays("small.dec", {MakeDecay(l100, 2, 7)}, true, 100);
  std::filesystem::remove("big.dec");
  Messages msgs;
  DecWriter out(msgs.sink());
  DecReader in(msgs.sink());
  ASSERT_TRUE(out.Open("big.dec", 4096));
  ASSERT_TRUE(out.Write(MakeDecay(l4096, 1, 1), true));
  ASSERT_TRUE(in.Open("small.dec"));
  DecayRecord r;
  ASSERT_TRUE(in.Read(r));
  EXPECT_EQ(in.layout().rawChannels, 100);
  EXPECT_EQ(in.layout().lastChan, 30);
  ASSERT_TRUE(out.Write(MakeDecay(l4096, 1, 2), true)) << msgs.all();
  EXPECT_EQ(out.layout().rawChannels, 4096);
  EXPECT_EQ(out.layout().lastChan, 61);
  EXPECT_EQ(ReadText("big.dec"), FormatDecHeader(23, 4096) + DecayText(l4096, MakeDecay(l4096, 1, 1)) +
                                     DecayText(l4096, MakeDecay(l4096, 1, 2)));
  // The reader of the writer's file gets its layout and leaves the other reader's alone.
  DecReader again;
  ASSERT_TRUE(again.Open("big.dec"));
  EXPECT_EQ(again.layout().rawChannels, 4096);
  EXPECT_EQ(in.layout().rawChannels, 100);
  EXPECT_EQ(msgs.all(), "");

  // A writer opened for 100 raw channels writes their header and decays; a refused channel count
  // creates no file and keeps the writer's file, name and layout.
  std::filesystem::remove("hundred.dec");
  ASSERT_TRUE(out.Open("hundred.dec", 100));
  ASSERT_TRUE(out.Write(MakeDecay(l100, 3, 1), true));
  EXPECT_EQ(ReadText("hundred.dec"), "ANFANG DER UEBERTRAGUNG\r\n18  100 6\r\n\r\n" + DecayText(l100, MakeDecay(l100, 3, 1)));
  for (int16_t n : {int16_t{kMinRawChannels - 1}, int16_t{kMaxRawChannels + 1}}) {
    SCOPED_TRACE(n);
    std::filesystem::remove("mis.dec");
    msgs.got.clear();
    EXPECT_FALSE(out.Open("mis.dec", n));
    EXPECT_FALSE(std::filesystem::exists("mis.dec"));
    EXPECT_EQ(msgs.all(), "[refusal] mis.dec: Kanalzahl " + std::to_string(n) +
                              " passt nicht zum Kanalschema, Datei nicht angelegt\n");
    EXPECT_TRUE(out.isOpen());
    EXPECT_EQ(out.name(), "hundred.dec");
    EXPECT_EQ(out.layout().rawChannels, 100);
  }
  // So does a refused file: the writer goes on with the one it had.
  WriteText("other.dec", "Protokoll vom Montag\r\n");
  EXPECT_FALSE(out.Open("other.dec", 4096));
  ASSERT_TRUE(out.Write(MakeDecay(l100, 3, 2), true));
  EXPECT_EQ(ReadText("hundred.dec"), "ANFANG DER UEBERTRAGUNG\r\n18  100 6\r\n\r\n" + DecayText(l100, MakeDecay(l100, 3, 1)) +
                                         DecayText(l100, MakeDecay(l100, 3, 2)));
  EXPECT_EQ(ReadText("other.dec"), "Protokoll vom Montag\r\n");
}

// The whole text is right-aligned to 6 characters, not each number: 3/17 gets two blanks and 0/0
// gets three. 999/999 has 7 characters and is kept in full, so columns may shift by one.
TEST(DecayId, Padding) {
  EXPECT_EQ(FormatDecayId(3, 17), "  3/17");
  EXPECT_EQ(FormatDecayId(0, 0), "   0/0");
  EXPECT_EQ(FormatDecayId(999, 999), "999/999");
}

}  // namespace
}  // namespace common
