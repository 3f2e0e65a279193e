#include "kit/graph/png_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/graph/graph.h"
#include "testsupport/test_writer.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

struct PngTest : ::testing::Test {
  fs::path dir = fs::path("png_out") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::vector<std::string> notices;
  void SetUp() override { fs::remove_all(dir); }
  std::unique_ptr<PngBackend> backend(FileWriter writer = plainFileWriter) {
    return std::make_unique<PngBackend>(dir.string(), [this](const std::string& l) { notices.push_back(l); },
                                        std::move(writer));
  }
};

TEST_F(PngTest, FileReadsBackWithTheSamePixels) {
  fs::create_directories(dir);
  Canvas c(37, 5);  // odd width: rows are not padded
  for (int x = 0; x < 37; ++x)
    for (int y = 0; y < 5; ++y) c.set(x, y, static_cast<uint8_t>((x + 3 * y) % 16));
  const std::string path = (dir / "a.png").string();
  std::string reason;
  const std::string png = encodePng(c, reason);
  ASSERT_FALSE(png.empty()) << reason;
  ASSERT_TRUE(plainFileWriter(path, png, &reason)) << reason;
  int w = 0, h = 0;
  const std::vector<Rgb> back = readPngRgb(path, w, h);
  ASSERT_EQ(std::pair(w, h), std::pair(37, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      const Rgb want = paletteRgb(c.at(x, y)), got = back[static_cast<size_t>(y * 37 + x)];
      EXPECT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b) << x << "," << y;
    }
}

TEST_F(PngTest, EachNewPictureBeforeInputAndAtTextModeBecomesTheNextFile) {
  fs::create_directories(dir);
  std::ofstream(dir / "plot0007.png") << "from an earlier run";
  Graph g(backend(), GraphConfig{64, 48});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  g.line(0, 0, 63, 47);
  g.waitingForInput();
  g.waitingForInput();  // same picture: no second file
  g.leaveGraphics();    // still the same picture
  ASSERT_TRUE(g.enterGraphics());
  g.circle(30, 30, 5);
  g.leaveGraphics();
  const std::string first = (dir / "plot0008.png").string(), second = (dir / "plot0009.png").string();
  EXPECT_EQ(notices, (std::vector<std::string>{"Grafik gespeichert: " + first, "Grafik gespeichert: " + second}));
  int w = 0, h = 0;
  const std::vector<Rgb> px = readPngRgb(first, w, h);
  ASSERT_EQ(px.size(), 64u * 48u);
  EXPECT_EQ(px[47 * 64 + 63].r, 255);  // the white diagonal's end
  EXPECT_FALSE(fs::exists(dir / "plot0010.png"));
}

TEST_F(PngTest, ABlankScreenIsNeitherWrittenNorAnnounced) {
  Graph g(backend(), GraphConfig{64, 48});
  // A start-up check: in and out of graphics mode without drawing.
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  g.waitingForInput();
  g.leaveGraphics();
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(fs::exists(dir / "plot0001.png"));
  // The first real plot is file 1.
  ASSERT_TRUE(g.enterGraphics());
  g.line(0, 0, 10, 10);
  g.waitingForInput();
  g.leaveGraphics();
  EXPECT_EQ(notices, std::vector<std::string>{"Grafik gespeichert: " + (dir / "plot0001.png").string()});
}

// The backend writes no file itself: each picture goes whole to the program's writer, and one
// it refuses is reported and leaves its number free for the next picture.
TEST_F(PngTest, PicturesGoToTheWriterAndARefusalIsReported) {
  std::vector<std::string> paths;
  bool refuse = true;
  Graph g(backend([&](const std::string& path, std::string_view bytes, std::string* reason) {
            paths.push_back(path);
            if (refuse) {
              *reason = "no room";
              return false;
            }
            return plainFileWriter(path, bytes, reason);
          }),
          GraphConfig{64, 48});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  g.line(0, 0, 63, 47);
  g.waitingForInput();
  refuse = false;
  g.circle(30, 30, 5);
  g.leaveGraphics();
  const std::string first = (dir / "plot0001.png").string();
  EXPECT_EQ(paths, (std::vector<std::string>{first, first}));
  EXPECT_EQ(notices, (std::vector<std::string>{"Grafik nicht gespeichert: " + first + " (no room)",
                                               "Grafik gespeichert: " + first}));
  int w = 0, h = 0;
  EXPECT_EQ(readPngRgb(first, w, h).size(), 64u * 48u);
  EXPECT_FALSE(fs::exists(dir / "plot0002.png"));
}

TEST_F(PngTest, FolderThatCannotBeMadeStopsGraphicsWithAReason) {
  fs::create_directories(dir.parent_path());
  std::ofstream(dir) << "a file, not a folder";
  Graph g(backend());
  EXPECT_FALSE(g.enterGraphics());
  EXPECT_NE(g.errorText().find(dir.string()), std::string::npos) << g.errorText();
  fs::remove(dir);
}

// A caption goes into a strip under the picture, which stays as it is; the hint of the key
// that goes on follows the notice of a file just written, and only then.
TEST_F(PngTest, CaptionStripUnderThePictureAndTheHintAfterANewFile) {
  Graph g(backend(), GraphConfig{320, 40});
  ASSERT_TRUE(g.enterGraphics()) << g.errorText();
  g.line(0, 0, 319, 39);
  Caption cap;
  cap.lines = {"Zeile eins", "Zeile zwei"};
  cap.legend = {{colour::Red, "rot"}, {colour::LightGreen, "grün", true}, {colour::Yellow, std::string(30, 'y')}};
  g.setCaption(cap);
  g.waitingForInput("weiter mit Enter");
  g.waitingForInput("weiter mit Enter");  // nothing new written: no hint
  ASSERT_TRUE(g.enterGraphics());        // a new picture has no caption until it is given one
  g.line(0, 39, 319, 0);
  g.leaveGraphics();
  const std::string first = (dir / "plot0001.png").string(), second = (dir / "plot0002.png").string();
  EXPECT_EQ(notices, (std::vector<std::string>{"Grafik gespeichert: " + first, "weiter mit Enter",
                                               "Grafik gespeichert: " + second}));
  int w = 0, h = 0;
  const std::vector<Rgb> px = readPngRgb(first, w, h);
  // Two lines and two legend rows (the long entry wraps) under a rule, with margins.
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 40 + 4 + 4 + 4 * 10);
  auto colourAt = [&](int x, int y) {
    const Rgb p = px[static_cast<size_t>(y * w + x)];
    for (int c = 0; c < 16; ++c) {
      const Rgb q = paletteRgb(c);
      if (q.r == p.r && q.g == p.g && q.b == p.b) return c;
    }
    return -1;
  };
  // The picture itself: the white diagonal of 320 pixels on black, nothing else.
  int white = 0, other = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 320; ++x) {
      const int c = colourAt(x, y);
      white += c == colour::White;
      other += c != colour::White && c != colour::Black;
    }
  EXPECT_EQ(white, 320);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(colourAt(0, 0), colour::White);
  EXPECT_EQ(colourAt(319, 39), colour::White);
  EXPECT_EQ(colourAt(100, 40), colour::DarkGray);
  std::vector<int> seen(16, 0);
  for (int y = 41; y < h; ++y)
    for (int x = 0; x < w; ++x) ++seen[static_cast<size_t>(colourAt(x, y))];
  EXPECT_GT(seen[colour::LightGray], 100);  // the text
  EXPECT_EQ(seen[colour::Red], 32);         // a swatch of 16 x 2
  EXPECT_EQ(seen[colour::LightGreen], 16);  // dotted: half of it
  EXPECT_EQ(seen[colour::Yellow], 32);
  // The second picture has no caption.
  readPngRgb(second, w, h);
  EXPECT_EQ(h, 40);
}

// A caption line wider than the picture goes on in the next row, broken at a blank (a word
// wider than a row at the row's end), so none of its numbers is cut off.
TEST_F(PngTest, LongCaptionLinesWrap) {
  Font font(kDefaultFontFile);
  const Canvas picture(80, 10);  // rows of 9 glyphs between the margins
  struct Case { const char* line; int rows; };
  for (const Case& c : {Case{"abc defgh", 1}, Case{"abc defgh ijk", 2}, Case{"abc defghijklm n", 3}}) {
    SCOPED_TRACE(c.line);
    Caption cap;
    cap.lines = {c.line, "x"};
    const Canvas out = withCaption(picture, cap, font);
    EXPECT_EQ(out.height(), 10 + 4 + 4 + (c.rows + 1) * 10) << c.line;
    // The last row holds the second line.
    int ink = 0;
    for (int y = out.height() - 4 - 10; y < out.height() - 4; ++y)
      for (int x = 0; x < out.width(); ++x) ink += out.at(x, y) != 0;
    EXPECT_GT(ink, 0) << c.line;
  }
}

}  // namespace
}  // namespace kit
