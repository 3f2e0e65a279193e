/*
 * Runs WritePlots on stored decay files and checks the progress text, the returned name and the
 * files it leaves. exportRun does the part of the caller: it opens the fixture, skips to the first
 * decay and collects the progress. The golden tests then compare the whole output folder with a
 * stored one, while the others look at single lines, file counts or channel values.
 */
#include "tools/decexport/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "kit/settings.h"
#include "testsupport/textfiles.h"

namespace decexport {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FPK_SOURCE_DIR) / "tools/decexport/testdata";

// Exports fixture's decays fromMr..toMr into a fresh folder; returns the folder.
fs::path exportRun(const std::string& name, const std::string& fixture, int16_t fromMr, int16_t toMr,
                   const Geometry& g, std::string* progress, const std::string& wantFailed = "") {
  const fs::path out = fs::current_path() / name;
  fs::remove_all(out);
  fs::create_directories(out);
  if (!wantFailed.empty()) fs::create_directories(out / wantFailed);  // a folder cannot be written as a file
  // WritePlots uses names relative to the current directory, so the run has to happen inside the
  // output folder. The old directory is restored afterwards because the next run builds its folder
  // from it.
  const fs::path home = fs::current_path();
  fs::current_path(out);
  common::DecReader dec;
  dec.Open((kData / fixture).string());
  while (dec.nextMrNr() < fromMr && dec.isOpen()) dec.Skip();
  const std::string failed = WritePlots(dec, g, toMr, [&](std::string_view s) { progress->append(s); });
  fs::current_path(home);
  // With the default empty wantFailed this also asserts that every file could be written.
  EXPECT_EQ(failed, wantFailed);
  return out;
}

// Every file the run wrote equals the one in testdata/golden/<name>, and no file is missing.
// FPK_UPDATE_GOLDEN=1 writes the golden files instead.
void expectGolden(const fs::path& out, const std::string& name) {
  const fs::path golden = kData / "golden" / name;
  // In this mode the stored folder is replaced and nothing is compared, so such a run proves
  // nothing about the output.
  if (kit::setting("UPDATE_GOLDEN") == "1") {
    fs::remove_all(golden);
    fs::create_directories(golden);
    for (const auto& e : fs::directory_iterator(out)) fs::copy_file(e.path(), golden / e.path().filename());
    return;
  }
  std::set<std::string> written, expected;
  for (const auto& e : fs::directory_iterator(out)) written.insert(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(golden)) expected.insert(e.path().filename().string());
  // Comparing the sets of names catches a surplus file as well as a missing one, which the loop
  // over the expected names alone would not.
  EXPECT_EQ(written, expected);
  for (const std::string& f : expected) EXPECT_EQ(fpk::Slurp(out / f), fpk::Slurp(golden / f)) << name << "/" << f;
}

// Line n (from 1) of a CR LF text file, without its line end.
std::string lineOf(const std::string& text, int n) {
  // If the text has fewer than n lines, the last getline empties the string and the result is
  // empty.
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line);) ++i;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(ExportGolden, ThirtyDecaysWithDefaultsFillThreeFiles) {
  std::string progress;
  const fs::path out = exportRun("thirty", "thirty.dec", 1, 999, Geometry{}, &progress);
  // Thirty decays at 13 per file make groups of 13, 13 and 4.
  EXPECT_EQ(progress, "decs1: ~~~~~~~~~~~~~\ndecs2: ~~~~~~~~~~~~~\ndecs3: ~~~~\n");
  expectGolden(out, "thirty");
  // Defaults 9/3/13: the first curve of a file at offset 9, the thirteenth at 3.
  const std::string leg1 = fpk::Slurp(out / "decs1.LEG");
  EXPECT_EQ(lineOf(leg1, 1), "  9.0000    3/1");
  EXPECT_EQ(lineOf(leg1, 13), "  3.0000   3/13");
  // decs3 holds four curves: its legend fills lines 1..4, lines 5..13 keep blank placeholders.
  const std::string dat3 = fpk::Slurp(out / "decs3.DAT");
  // The 14 data columns are cut off. decs3 starts at decay 27, so its fourth curve is decay 30, at
  // offset 9 - 3 * 0.5 = 7.5.
  EXPECT_EQ(lineOf(dat3, 4).substr(14), "  7.5000   3/30");
  EXPECT_EQ(lineOf(dat3, 5).substr(14), std::string(15, ' '));
  EXPECT_EQ(lineOf(dat3, 13).size(), 29u);
  EXPECT_EQ(lineOf(dat3, 14).size(), 14u);
}

TEST(ExportGolden, DipAndEmptyChannelBreakTheCurveAtTheClipLevel) {
  std::string progress;
  const fs::path out = exportRun("crossings", "crossings.dec", 0, 999, Geometry{}, &progress);
  EXPECT_EQ(progress, "decs1: ~~~\n");
  expectGolden(out, "crossings");
}

TEST(ExportGolden, RangeAndSmallPlotsEndAtToMr) {
  Geometry g;
  g.plotDecades = 3.5f;
  g.clipDecades = 2;
  g.spacing = 1.5f;
  g.decaysPerPlot = 2;
  std::string progress;
  const fs::path out = exportRun("range", "thirty.dec", 27, 29, g, &progress);
  // Decays 27 and 28 fill the first file; 29 is the last one allowed by toMr and stands alone in
  // the second.
  EXPECT_EQ(progress, "decs1: ~~\ndecs2: ~\n");
  expectGolden(out, "range");
}

TEST(Export, FilesAfterTheNinthAreNumberedOn) {
  Geometry g;
  g.decaysPerPlot = 2;
  std::string progress;
  const fs::path out = exportRun("many", "thirty.dec", 1, 999, g, &progress);
  EXPECT_TRUE(progress.ends_with("decs9: ~~\ndecs10: ~~\ndecs11: ~~\ndecs12: ~~\ndecs13: ~~\ndecs14: ~~\ndecs15: ~~\n"))
      << progress;
  // File 10 starts at decay 9 * 2 + 1 = 19. With two places the offsets are 3.5 and 3.0 instead of
  // starting at 9: the last place stays at the clip depth 3 and the one before it is 0.5 higher.
  EXPECT_EQ(fpk::Slurp(out / "decs10.LEG"), "  3.5000   3/19\r\n  3.0000   3/20\r\n");
  // Fifteen files of data and fifteen legends; a name used twice would lower the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 30);
}

TEST(Export, AFileThatCannotBeWrittenStopsTheRun) {
  std::string progress;
  const fs::path out = exportRun("unwritable", "thirty.dec", 1, 999, Geometry{}, &progress, "decs2.LEG");
  EXPECT_EQ(progress, "decs1: ~~~~~~~~~~~~~\ndecs2: ~~~~~~~~~~~~~\n");
  // The folder blocks the legend, and the data file is written before it, so decs2.DAT exists
  // although the run reports a failure.
  EXPECT_TRUE(fs::exists(out / "decs2.DAT"));
  EXPECT_FALSE(fs::exists(out / "decs3.DAT"));
}

TEST(ExportGolden, RefusedFileWritesNothing) {
  std::string progress;
  const fs::path out = exportRun("refused", "noheader.dec", 0, 999, Geometry{}, &progress);
  // The reader is not open after the refusal, so the loop over files is not entered and even the
  // name decs1 is not shown. The returned name is empty too, as no write failed.
  EXPECT_EQ(progress, "");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST(Export, ChannelValuesArePerRawChannelAtMidTime) {
  common::ChannelLayout l;
  l.rawChannels = 100;
  common::ComputeChannelLayout(l);
  common::DecayRecord rec;
  rec.dwellTime = 1e-4f;
  rec.signal[1] = 5.0f;
  rec.signal[30] = 8.0f;  // raw channels 97..100
  const std::vector<Channel> chans = ChannelsOf(l, rec);
  ASSERT_EQ(chans.size(), 30u);
  // chans[0] belongs to signal[1], as the result starts at firstChan. Its ends 1 and 2 give the
  // mid time 1.5 dwell times.
  EXPECT_FLOAT_EQ(chans[0].t, 1.5e-4f);
  EXPECT_FLOAT_EQ(chans[0].v, 5.0f);
  EXPECT_FLOAT_EQ(chans[29].t, 98e-4f);
  // Four raw channels share the 8.0, which gives 2.0 each; the mid time is (96 + 100) / 2 = 98
  // dwell times.
  EXPECT_FLOAT_EQ(chans[29].v, 2.0f);
}

}  // namespace
}  // namespace decexport
