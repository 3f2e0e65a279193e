// The real decayfit binary in a real terminal (tmux, 80x25), used as a person would: open a decay
// file, fit the decay, look at the plot (PNG), save, end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/textfiles.h"
#include "testsupport/tmuxsteps.h"

namespace {

namespace fs = std::filesystem;

// Width and height of a PNG file from its header (0, 0 when it has none).
std::pair<int, int> PngSize(const fs::path& file) {
  const std::string b = fpk::Slurp(file);
  if (b.size() < 24) return {0, 0};
  auto at = [&b](size_t i) {
    int v = 0;
    for (size_t k = i; k < i + 4; ++k) v = v * 256 + static_cast<unsigned char>(b[k]);
    return v;
  };
  return {at(16), at(20)};
}

// The screen's line holding needle ("" when none).
std::string LineWith(const std::string& screen, const std::string& needle) {
  for (const std::string& l : fpk::Lines(screen))
    if (l.find(needle) != std::string::npos) return l;
  return {};
}

bool AnyLine(const std::string& text, bool (*match)(const std::string&)) {
  const std::vector<std::string> lines = fpk::Lines(text);
  return std::any_of(lines.begin(), lines.end(), match);
}

TEST(DecayfitInTmux, OpensFitsPlotsSavesAndEnds) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const kit::ExportedSettings exported;
  const fs::path dir = kit::FreshFolder("decayfit-e2e", {fs::path(FPK_SOURCE_DIR) / "decayfit" / "testdata" / "known.dec"});
  kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/decayfit", kit::AtTheTerminal(dir));
  ASSERT_TRUE(t.started());
  auto step = [&t](const std::string& wait, const std::vector<std::string>& keys, int timeoutMs = 10000) {
    return kit::Step(t, wait, keys, timeoutMs);
  };
  auto answer = [&t](const std::string& wait, const std::string& text) {
    auto r = kit::Step(t, wait);
    t.text(text);
    t.keys({"Enter"});
    return r;
  };
  ASSERT_TRUE(step("Files öffnen", {"Enter"}));
  ASSERT_TRUE(step("gib Filenamen ein: eft", {"Enter"}));
  ASSERT_TRUE(step("gib Filenamen ein: .dec", {"C-y"}));
  t.text("known.dec");
  t.keys({"Enter"});
  ASSERT_TRUE(answer("ab MR */nn ? (1)", "12"));
  ASSERT_TRUE(step("Kurven speichern? (J/n) ?", {"Enter"}));
  ASSERT_TRUE(step("gib Filenamen ein: .upd", {"Enter"}));
  ASSERT_TRUE(step("Startwerte/Fitlauf", {"Enter"}));  // fit run: the plot with the start point
  ASSERT_TRUE(step("plot0001.png", {}));
  // Which key goes on, for a user who sees only the files.
  ASSERT_TRUE(step("weiter mit Enter", {"Enter"}));
  ASSERT_TRUE(step("fitten ab  tAnf/ms   ? (  2.000)", {"Enter"}));
  ASSERT_TRUE(step("fitten bis tEnde/ms  ? (  10000)", {"Enter"}));
  ASSERT_TRUE(step("fest", {"PageDown"}));  // the start-value screen
  ASSERT_TRUE(step("plot0002.png", {"Enter"}, 30000));  // decay, model and residuals after the fit
  ASSERT_TRUE(step("neuer startPkt:=Ergebnis", {}));
  const std::string result = LineWith(t.screen(), "  4/12 ");
  t.keys({"Enter"});
  ASSERT_TRUE(step("Ergebnis sichern", {"Enter"}));  // the menu stands on " Ergebnis sichern"
  ASSERT_TRUE(step("4/12,  next:", {"Escape"}));
  EXPECT_EQ(t.waitExit(), 0) << t.screen();

  // The graphics check at start-up leaves no picture: the two plots are the first two files.
  EXPECT_GT(fs::file_size(dir / "plots" / "plot0001.png"), 0u);
  EXPECT_GT(fs::file_size(dir / "plots" / "plot0002.png"), 0u);
  EXPECT_FALSE(fs::exists(dir / "plots" / "plot0003.png"));
  // A saved picture is 640 wide and carries its caption under the 480 rows of the screen.
  const auto [width, height] = PngSize(dir / "plots" / "plot0002.png");
  EXPECT_EQ(width, 640);
  EXPECT_GT(height, 480);
  std::string trimmed = result;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  ASSERT_FALSE(trimmed.empty());
  EXPECT_NE(fpk::Slurp(dir / "eft").find(trimmed), std::string::npos) << trimmed;
  EXPECT_TRUE(AnyLine(fpk::Slurp(dir / "wahn.txt"), [](const std::string& l) { return l.rfind("  4  12 ", 0) == 0; }));
  EXPECT_EQ(fpk::Slurp(dir / ".upd").substr(0, 23), "ANFANG DER UEBERTRAGUNG");
  const std::string env = fpk::Slurp(dir / "fit_fnam.env");
  EXPECT_TRUE(AnyLine(env, [](const std::string& l) { return l.rfind("eft", 0) == 0; })) << env;
  EXPECT_TRUE(AnyLine(env, [](const std::string& l) { return l.ends_with("  12"); })) << env;
}

}  // namespace
