/*
 * Checks loading, printing and voltage conversion of the calibration table through its public
 * functions. Most loader tests start from BaseLines, a valid table in memory, change a line or two
 * and pass the joined text to Load, which gathers the result, the messages and the table. Refusals
 * are compared with the exact message texts, so a change of wording or column width in the loader
 * has to be repeated here. Other tests read the example file or create a file in the working
 * directory.
 */
#include "acquire/hw/calib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

namespace acquire {
namespace {

std::string ExampleFile() { return std::string(FPK_SOURCE_DIR) + "/examples/calibr.dat"; }

// A complete table in file layout, one line per entry, with a comment line first.
std::vector<std::string> BaseLines() {
  // The comment line takes index 0, so signal i stands at index i + 1; the line numbers in the
  // tests below depend on this.
  CalibTable t;
  std::vector<std::string> lines = {"Kommentar"};
  for (int i = 0; i < kCalibEntries; ++i) {
    CalibEntry e = t[static_cast<Sig>(i)];
    // The first 16 signals get inputs 0 to 15; the last two have none.
    e.ad = static_cast<int16_t>(i < 16 ? i : -1);
    e.da = -1;
    e.io = static_cast<int16_t>(i >= 8 ? i - 8 : -1);
    e.offset = 1.5f;
    // Neither zero, which would be refused for the analogue signals, nor longer than the printed
    // decimals, so the value reads back exactly.
    e.gain = 2.25f;
    lines.push_back(FormatCalibLine(e));
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  // Ends lines with CR LF; the tests that build their text with "\n" cover the other line ending.
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

struct Loaded {
  bool ok;
  std::vector<std::string> msgs;
  CalibTable t;
};
Loaded Load(const std::string& text) {
  Loaded r;
  // The sink receives a view, so each message is copied into a string before the call returns.
  r.ok = LoadCalibrationText(text, r.t, [&](std::string_view l) { r.msgs.emplace_back(l); });
  return r;
}

const std::string kHeading = "Fehler beim Einlesen von calibr.dat in hardware:";

TEST(Calibration, ExampleFileLoadsWithLowerCaseNamesAndRemarks) {
  CalibTable t;
  std::vector<std::string> msgs;
  ASSERT_TRUE(LoadCalibrationFile(ExampleFile(), t, [&](std::string_view l) { msgs.emplace_back(l); }));
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(t[Sig::TzellPt100].name, "tzellpt100");
  // 16 lies in the multiplexer range 15..30, and the 1005 below means bit 5 inverted, so the file
  // exercises both special wirings.
  EXPECT_EQ(t[Sig::TOHq].ad, 16);
  EXPECT_EQ(t[Sig::pSetze1000].io, 1005);
  EXPECT_FLOAT_EQ(t[Sig::Flow3].linear, 0.4f);
  EXPECT_EQ(t[Sig::Traum].bemerkung, "Pt100 Raum");
  EXPECT_EQ(t[Sig::TOHq].bemerkung, "Sättiger OH, MUX 1");
}

TEST(Calibration, PrintedLinesHaveTheTableLayoutAndReadBack) {
  CalibEntry e;
  e.name = "flow3";
  e.ad = 10;
  e.da = 6;
  e.io = 1002;
  e.offset = -0.5f;
  e.gain = 18;
  e.linear = 0.4f;
  e.bemerkung = "MFC";
  EXPECT_EQ(CalibHeading(), "        name   ad   da   io  offset   gain linear.    Bemerkung");
  // The name ends in column 12 of the line and the three integers take five columns each, which is
  // the layout ParseCalibLine cuts.
  EXPECT_EQ(FormatCalibLine(e), "       flow3   10    6 1002   -0.50  18.000 0.4000 MFC");
  // The whole example table printed and read again gives the same table.
  CalibTable t, back;
  ASSERT_TRUE(LoadCalibrationFile(ExampleFile(), t, {}));
  // The heading begins with a blank and would be parsed as a data line; "#" turns it into a
  // comment.
  std::string printed = CalibHeading().replace(0, 1, "#") + "\n";
  for (const auto& x : t.entries()) printed += FormatCalibLine(x) + "\n";
  ASSERT_TRUE(LoadCalibrationText(printed, back, {}));
  for (int i = 0; i < kCalibEntries; ++i) {
    const auto& a = t[static_cast<Sig>(i)];
    const auto& b = back[static_cast<Sig>(i)];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.ad, b.ad);
    EXPECT_EQ(a.da, b.da);
    EXPECT_EQ(a.io, b.io);
    // Holds as long as the example file has no more decimals than are printed: three for gain, two
    // for offset, four for linear.
    EXPECT_FLOAT_EQ(a.gain, b.gain);
    EXPECT_FLOAT_EQ(a.offset, b.offset);
    EXPECT_FLOAT_EQ(a.linear, b.linear);
    EXPECT_EQ(a.bemerkung, b.bemerkung);
  }
}

TEST(Calibration, AcceptedVariants) {
  // Comment lines between data lines, names in any case and with blanks, "-" for none, LF
  // only, a remark longer than 20 characters cut, data ending at character 26.
  auto lines = BaseLines();
  lines[12] = "   FLOW1       8    -    0  1.5 2.25 0.0 Bemerkung die zu lang ist";
  lines.insert(lines.begin() + 5, "* zwischendurch ein Kommentar");
  lines.insert(lines.begin() + 9, "");
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  text += "\x1a  kein Traum   0    0    0  1 1 1 x\n";
  Loaded r = Load(text);
  ASSERT_TRUE(r.ok) << (r.msgs.empty() ? "" : r.msgs.back());
  EXPECT_EQ(r.t[Sig::Flow1].name, "flow1");
  EXPECT_EQ(r.t[Sig::Flow1].da, -1);
  EXPECT_EQ(r.t[Sig::Flow1].bemerkung, "Bemerkung die zu lan");
}

struct BadCase {
  const char* what;
  int line;             // line of BaseLines() replaced (0: none), or -1 to drop the last line
  const char* replacement;
  std::vector<std::string> msgs;  // after the heading
};

TEST(Calibration, RefusedFilesNameTheProblem) {
  const std::vector<BadCase> cases = {
      {"unknown name", 3, "     tbath      2   -1   -1  0 1 0 x", {"       tbath    2   -1   -1    0.00   0.000 0.0000 "}},
      // columns count characters; capitals with a small letter in code page 437 are lowered too
      {"unknown name with umlauts", 3, "     TÄSTÖ      2   -1   -1  0 1 0 x", {"       tästö    2   -1   -1    0.00   0.000 0.0000 "}},
      {"ad not an integer", 3, "        Tbad  2x   -1   -1  0 1 0 x", {"        tbad    0    0    0    0.00   0.000 0.0000 "}},
      {"empty io", 3, "        Tbad    2   -1       0 1 0 x", {"        tbad    2   -1    0    0.00   0.000 0.0000 "}},
      {"17 lines", -1, "", {"17 Zeilen statt 18 gefunden (vgl. hardware)"}},
      {"19 lines", 19, "       Traum    0   -1   -1  0 1 0 x", {"19 Zeilen statt 18 gefunden (Zeile doppelt?)"}},
      {"ad beyond the multiplexer", 3, "        Tbad   31   -1   -1  0 1 0 x",
       {"        tbad   31   -1   -1    0.00   1.000 0.0000 x", "tbad: ad = 31 außerhalb -1..30"}},
      {"ad below -1", 3, "        Tbad   -2   -1   -1  0 1 0 x",
       {"        tbad   -2   -1   -1    0.00   1.000 0.0000 x", "tbad: ad = -2 außerhalb -1..30"}},
      {"da beyond the outputs", 4, "    TbadSoll   -1   12   -1  0 1 0 x",
       {"    tbadsoll   -1   12   -1    0.00   1.000 0.0000 x", "tbadsoll: da = 12 außerhalb -1..11"}},
      {"io between the ranges", 12, "       Flow1    8    4   16  0 1 0 x",
       {"       flow1    8    4   16    0.00   1.000 0.0000 x", "flow1: io = 16 außerhalb -1, 0..15, 1000..1015"}},
      {"io beyond the inverted range", 12, "       Flow1    8    4 1016  0 1 0 x",
       {"       flow1    8    4 1016    0.00   1.000 0.0000 x", "flow1: io = 1016 außerhalb -1, 0..15, 1000..1015"}},
      {"pSetze without a line", 10, "    pSetze10   -1    0   -1  0 1 0 x",
       {"    psetze10   -1    0   -1    0.00   1.000 0.0000 x", "psetze10: keine io-Leitung"}},
      {"Bltrigger without a line", 18, "   Bltrigger   -1   -1   -1  0 0 0 x",
       {"   bltrigger   -1   -1   -1    0.00   0.000 0.0000 x", "bltrigger: keine io-Leitung"}},
      {"BlitzN2 without a line", 17, "     BlitzN2   -1   -1   -  0 0 0 x",
       {"     blitzn2   -1   -1   -1    0.00   0.000 0.0000 x", "blitzn2: keine io-Leitung"}},
      {"an input with gain 0", 3, "        Tbad    2   -1   -1  0 0 0 x",
       {"        tbad    2   -1   -1    0.00   0.000 0.0000 x", "tbad: gain = 0"}},
      {"an output with gain 0", 4, "    TbadSoll   -1    2   -1  173.15 0 0.5 x",
       {"    tbadsoll   -1    2   -1  173.15   0.000 0.5000 x", "tbadsoll: gain = 0"}},
      {"a flow with gain -0", 12, "       Flow1    8    4    0  0 -0.0 0 x",
       {"       flow1    8    4    0    0.00   0.000 0.0000 x", "flow1: gain = 0"}},
      {"a real missing", 3, "        Tbad    2   -1   -1  0 1", {"        tbad    2   -1   -1    0.00   1.000 0.0000 ", "tbad: offset, gain oder linear ungültig"}},
      {"a real malformed", 3, "        Tbad    2   -1   -1  0 1,5 0 x", {"        tbad    2   -1   -1    0.00   0.000 0.0000 ", "tbad: offset, gain oder linear ungültig"}},
      {"18 lines with one name twice", 2, "        Tbad    2   -1   -1  0 1 0 x",
       {"        tbad    2   -1   -1    1.50   2.250 0.0000 ", "(Zeile doppelt?)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto lines = BaseLines();
    if (c.line == -1) lines.pop_back();
    else if (c.line < static_cast<int>(lines.size())) lines[static_cast<std::size_t>(c.line)] = c.replacement;
    else lines.push_back(c.replacement);
    Loaded r = Load(Join(lines));
    EXPECT_FALSE(r.ok) << c.what;
    std::vector<std::string> want = {kHeading};
    want.insert(want.end(), c.msgs.begin(), c.msgs.end());
    // Comparing the whole list also catches additional messages and a wrong order.
    EXPECT_EQ(r.msgs, want) << c.what;
  }
}

TEST(Calibration, MissingFileAndLoadOnlyOnSuccess) {
  CalibTable t;
  std::vector<std::string> msgs;
  // The path is relative, so the working directory must not contain a calibr.dat.
  EXPECT_FALSE(LoadCalibrationFile("calibr.dat", t, [&](std::string_view l) { msgs.emplace_back(l); }));
  // Needs a writable working directory without a fifo.dat, since mkfifo fails on an existing name.
  // Opening a FIFO to read normally blocks until a writer comes, so the loader has to refuse it by
  // its file type.
  ASSERT_EQ(::mkfifo("fifo.dat", 0600), 0);  // never waited on
  EXPECT_FALSE(LoadCalibrationFile("fifo.dat", t, [&](std::string_view l) { msgs.emplace_back(l); }));
  EXPECT_FALSE(LoadCalibrationFile("/dev/zero", t, [&](std::string_view l) { msgs.emplace_back(l); }));
  const std::string examples = std::string(FPK_SOURCE_DIR) + "/examples/";
  // The missing file gives two messages, the others one each. The directory is expected with its
  // trailing slash, so the build must define FPK_EXAMPLES_DIR in the same form.
  EXPECT_EQ(msgs, (std::vector<std::string>{"calibr.dat not found",
                                            "example files (calibr.dat, demo_calibr.dat, antoine.dat): " + examples,
                                            "fifo.dat: not a regular file",
                                            "/dev/zero: not a regular file"}));
  // A refused file leaves the table as it was.
  auto lines = BaseLines();
  lines.pop_back();
  EXPECT_FALSE(LoadCalibrationText(Join(lines), t, {}));
  // The capital T shows that the name still comes from the constructor; a loaded table would have
  // "traum".
  EXPECT_EQ(t[Sig::Traum].name, "Traum");
  EXPECT_EQ(t[Sig::Traum].gain, 0.0f);
}

TEST(Calibration, OutputVoltageInvertsTheCalibration) {
  struct Case {
    float offset, gain, linear, x, v;
  };
  // For gain 18, linear -0.4 and x = 50, h is -22.5 and f is 506.25 - 125 = 381.25, so v = 22.5 -
  // 19.5256 = 2.9744. For x = -500, f would be 506.25 - 1250 and is set to 0, which leaves v =
  // -22.5.
  const std::vector<Case> cases = {
      {0, 100, 0, 250, 2.5f},       // linear
      {173.15f, 30, 0, 323.15f, 5},  // with offset
      {0, 18, 0.4f, 100, 5},         // gain*linear > 0: the root -e + sqrt(f)
      {0, -18, -0.4f, -100, 5},      // the same with both signs turned
      {0, 18, -0.4f, 50, 2.97438f},  // gain*linear < 0: -e - sqrt(f), the root near zero
      {0, 18, 0.4f, -500, -22.5f},   // negative discriminant: f counts as 0, v = -e
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", gain " << c.gain << ", linear " << c.linear
                                      << ", x " << c.x);
    CalibEntry e;
    e.offset = c.offset;
    e.gain = c.gain;
    e.linear = c.linear;
    const float v = OutputVoltage(e, c.x);
    EXPECT_NEAR(v, c.v, 1e-4) << c.x;
    // The value -500 cannot be reached: at -22.5 V the relation gives -405 + 202.5 = -202.5, its
    // minimum, so converting back would not return x.
    if (c.x > -500) {
      EXPECT_NEAR(PhysicalValue(e, v), c.x, 1e-3 * std::fabs(c.x)) << c.x;
    }
  }
  CalibEntry dead;  // gain and linear zero: no voltage gives a value
  // The division 1/0 in the linear branch gives infinity, so a caller can recognise such an entry
  // with isfinite.
  EXPECT_FALSE(std::isfinite(OutputVoltage(dead, 1.0f)));
}

}  // namespace
}  // namespace acquire
