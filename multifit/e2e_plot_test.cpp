// The real multifit binary in a real terminal (tmux), with its pictures saved as PNG files: the
// class chosen on the overview, a kFit with its plot and residual screens, Techplot files, Esc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/tmuxrun.h"

namespace {

namespace fs = std::filesystem;

TEST(MultifitInTmux, OverviewKFitPlotsAndTechplotFiles) {
  if (!kit::TmuxRun::available()) GTEST_SKIP() << "no tmux";
  const fs::path dir = fs::current_path() / "multifit-e2e";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fs::path(FPK_SOURCE_DIR) / "multifit" / "testdata" / "known.dec", dir / "known.dec");
  kit::TmuxRun t(std::string(FPK_BIN_DIR) + "/multifit",
                 {.dir = dir.string(), .env = {"FPK_GRAPHICS=png", "FPK_PLOT_DIR=plots", "FPK_SOUND=off"}});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.waitFor("gib Namen von DumpFile ein: phe_o2.dmp")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Startpunkt lesen aus phe_o2.pkt")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("pT-Klasse einlesen")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("aus welchem File? .dec")) << t.screen();
  t.text("known.dec");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Kurven im File (j/N) ?")) << t.screen();
  t.text("j");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Bildausschnitt editieren (j/N) ?")) << t.screen();
  t.keys({"Enter"});
  // The overview: its picture is saved while the rubber band waits; Enter takes the window.
  ASSERT_TRUE(t.waitFor("Grafik gespeichert: plots/plot0001.png")) << t.screen();
  ASSERT_TRUE(t.waitFor("Pfeile, Shift+Pfeile, Enter")) << t.screen();
  // A saved picture does not move: the window's bounds stand on the text screen.
  ASSERT_TRUE(t.waitFor("Fenster: pLow ")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("ab MR */nn ? (1)")) << t.screen();
  t.keys({"Enter"});
  // The window of the rectangle is the stored one to a pixel: it also takes the three decays
  // that lie exactly on its bound of 298 K.
  ASSERT_TRUE(t.waitFor("Speicher: 10 Kurven")) << t.screen();
  t.keys({"Down", "Down", "Down", "Down", "Down", "Down", "Enter"});  // " k-Fit"
  ASSERT_TRUE(t.waitFor("weiter mit r (Residuen) oder Enter", 30000)) << t.screen();
  t.text("r");
  // The overview's picture already showed the window taken unmoved (no second copy of it),
  // plot0002 is the kFit's plot, then one residual screen per curve.
  for (int c = 1; c <= 10; ++c) {
    ASSERT_TRUE(t.waitFor("plot" + std::string(c + 2 < 10 ? "000" : "00") + std::to_string(c + 2) + ".png"))
        << c << t.screen();
    t.keys({"Enter"});
  }
  ASSERT_TRUE(t.waitFor("Ergebnis verwerfen(j/N) ?")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("eFkts-Fit's")) << t.screen();
  t.keys({"Down", "Down", "Down", "Down", "Enter"});  // " Techplot-File erzeugen"
  ASSERT_TRUE(t.waitFor("'Pfad\\Filename' (ohne Extension)")) << t.screen();
  t.text("tp");
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("y-Faktor (Versatz pro Kurve)")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.waitFor("Exit")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.waitFor("Startpunkt-File schreiben (j/N) ?")) << t.screen();
  t.keys({"Enter"});
  EXPECT_EQ(t.waitExit(), 0);

  int data = 0, kfit = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    data += ext.rfind(".D", 0) == 0 && e.path().stem() == "tp";
    kfit += ext.rfind(".K", 0) == 0 && e.path().stem() == "tp";
  }
  EXPECT_EQ(data, 10);
  EXPECT_EQ(kfit, 10);
  for (const char* png : {"plot0001.png", "plot0002.png", "plot0012.png"}) EXPECT_TRUE(fs::exists(dir / "plots" / png)) << png;
}

}  // namespace
