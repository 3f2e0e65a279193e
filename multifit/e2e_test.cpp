// The real multifit binary in a real terminal (tmux, 80x25), used as a person would: load the
// known class, fit it globally, keep the result, write the start point, end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/textfiles.h"
#include "testsupport/tmuxsteps.h"

namespace {

namespace fs = std::filesystem;

TEST(MultifitInTmux, LoadsAClassFitsItKeepsTheResultAndWritesTheStartPoint) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const kit::ExportedSettings exported;
  const fs::path dir = kit::FreshFolder("multifit-e2e", {fs::path(FPK_SOURCE_DIR) / "multifit" / "testdata" / "known.dec"});
  kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/multifit", kit::AtTheTerminal(dir));
  ASSERT_TRUE(t.started());
  // An empty key list only waits for the prompt, so that text can be typed or the screen read
  // before the program moves on.
  auto step = [&t](const std::string& wait, const std::vector<std::string>& keys, int timeoutMs = 10000) {
    return kit::Step(t, wait, keys, timeoutMs);
  };
  ASSERT_TRUE(step("gib Namen von DumpFile ein: phe_o2.dmp", {"Enter"}));
  ASSERT_TRUE(step("Startpunkt lesen aus phe_o2.pkt", {"Enter"}));
  ASSERT_TRUE(step("pT-Klasse einlesen", {"Enter"}));
  ASSERT_TRUE(step("aus welchem File? .dec", {}));
  t.text("known.dec");
  t.keys({"Enter"});
  // Enter takes the default N, which leads to the four typed window bounds instead of the
  // graphical overview.
  ASSERT_TRUE(step("Kurven im File (j/N) ?", {"Enter"}));
  for (const char* p : {"pLow ", "pHigh", "Tlow ", "Thigh"}) ASSERT_TRUE(step(std::string(p) + " ? (", {"Enter"}));
  ASSERT_TRUE(step("ab MR */nn ? (1)", {"Enter"}));
  // Seven curves, because the strict comparison leaves out the three decays lying exactly on the
  // 298 K bound.
  ASSERT_TRUE(step("Speicher: 7 Kurven", {"Down", "Down", "Down", "Down", "Down", "Down", "Enter"}));  // " k-Fit"
  // The plot of the fit, saved as a picture.
  ASSERT_TRUE(step("weiter mit r (Residuen) oder Enter", {"Enter"}, 30000));
  // The prompt stays unanswered here so that the sum line can be copied while the results are
  // still on the screen.
  ASSERT_TRUE(step("Ergebnis verwerfen(j/N) ?", {}));
  std::string summe;
  for (const std::string& l : fpk::Lines(t.screen()))
    if (summe.empty() && l.find(" Summe") != std::string::npos) summe = l;
  // Enter means N: the result is not discarded and can go into the start point.
  t.keys({"Enter"});
  ASSERT_TRUE(step("eFkts-Fit's", {"Escape"}));
  ASSERT_TRUE(step("Startpunkt-File schreiben (j/N) ?", {}));
  t.text("j");
  t.keys({"Enter"});
  ASSERT_TRUE(step("Filename phe_o2.pkt", {"Enter"}));
  // The files are read only after the program has ended.
  EXPECT_EQ(t.waitExit(), 0) << t.screen();

  ASSERT_FALSE(summe.empty());
  // The sum line goes to screen and dump through the same call, so the dump must contain it
  // exactly as shown.
  EXPECT_NE(fpk::Slurp(dir / "phe_o2.dmp").find(summe), std::string::npos) << summe;
  bool was = false;
  // A position of 0 from rfind means that the line begins with this text. The record is written
  // only when the kFit converged and the data determine its rates, so finding it confirms both.
  for (const std::string& l : fpk::Lines(fpk::Slurp(dir / "was.txt"))) was = was || l.rfind("  99.3  298.1  12", 0) == 0;
  EXPECT_TRUE(was);
  const std::string pkt = fpk::Slurp(dir / "phe_o2.pkt");
  // Without this check a shorter file would make size() - 8 wrap around and substr throw.
  ASSERT_GE(pkt.size(), 8u);
  EXPECT_EQ(pkt.substr(pkt.size() - 8), "ff ff  f");  // the kFit frees I12 in its set
  const std::vector<std::string> fnam = fpk::Lines(fpk::Slurp(dir / "fir_fnam.env"));
  ASSERT_FALSE(fnam.empty());
  EXPECT_EQ(fnam[0], "known.dec");
  EXPECT_EQ(fs::file_size(dir / "fir_pT.env"), 32u);
}

}  // namespace
