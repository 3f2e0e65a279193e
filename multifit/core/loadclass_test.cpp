#include "multifit/core/loadclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "common/format.h"
#include "multifit/core/files.h"
#include "testsupport/testfiles.h"

namespace multifit {
namespace {

using testing::Cond;
using testing::WriteDecayFile;

// Answers by prompt; unknown prompts take the default. Screen and dump texts are collected.
class FakeDialog : public LoadDialog {
 public:
  std::map<std::string, std::deque<std::string>> answers;
  std::string screen, dump;
  int keyAfterPolls = -1;  // KeyWaiting turns true at this poll (-1: never)
  int polls = 0;
  bool keyDown = false;

  std::string Next(std::string_view prompt) {
    auto it = answers.find(std::string(prompt));
    if (it == answers.end() || it->second.empty()) return {};
    std::string a = it->second.front();
    it->second.pop_front();
    return a;
  }
  bool AskYesNo(std::string_view q, bool d) override {
    screen += std::string(q) + "?\n";
    std::string a = Next(q);
    return a.empty() ? d : a == "j";
  }
  std::string EditLine(std::string_view p, std::string_view d) override {
    screen += std::string(p) + "[" + std::string(d) + "]\n";
    std::string a = Next(p);
    return a.empty() ? std::string(d) : a;
  }
  std::vector<std::pair<std::string, float>> realDefaults;  // each real asked, with its default
  float ReadReal(std::string_view p, float d) override {
    realDefaults.emplace_back(p, d);
    std::string a = Next(p);
    return a.empty() ? d : std::stof(a);
  }
  int16_t ReadMr(std::string_view p, int16_t d) override {
    screen += std::string(p) + "(" + std::to_string(d) + ")\n";
    std::string a = Next(p);
    return a.empty() ? d : static_cast<int16_t>(std::stoi(a));
  }
  void Write(std::string_view t) override { screen += t; }
  void ShowAndLog(std::string_view t) override {
    screen += t;
    dump += t;
  }
  void Dump(std::string_view t) override { dump += t; }
  bool KeyWaiting() override {
    if (keyAfterPolls >= 0 && ++polls >= keyAfterPolls) keyDown = true;
    return keyDown;
  }
  void DiscardKeys() override {
    if (keyDown) keyAfterPolls = -1;
    keyDown = false;
  }
  [[noreturn]] void Fatal(const std::string& file, const std::string& error) override {
    throw std::runtime_error(file + error);
  }
  // The overview: unless it "cannot start", reads the file to its end and chooses `chosen`.
  bool overviewWorks = true;
  SelectionWindow chosen{10, 30, 240, 260};
  int overviewDecays = -1;
  bool ShowOverview(CurveMemory& mem, common::DecReader& dec) override {
    if (!overviewWorks) return false;
    overviewDecays = 0;
    common::DecayRecord d;
    while (dec.isOpen() && dec.Read(d)) ++overviewDecays;
    mem.selection = chosen;
    return true;
  }
};

// Each case starts without fir_pT.env (the binary's cases share one folder when run together).
struct Loaded {
  Loaded() { std::remove(kPtEnvName); }
  CurveMemory mem;
  common::DecReader dec;
  std::string file = "phe_o2.dec";  // the name the environment file gives by default
  FakeDialog ask;
  LoadOutcome Load() {
    ClassLoader l(mem, dec, file, ask);
    return l.Run();
  }
  std::string Mrs() const {
    std::string s;
    for (int c = 1; c <= mem.curveCount; ++c) s += std::to_string(mem.curve(c).decay.mrNr) + " ";
    return s;
  }
};

// The window edges are outside, the summary goes to the screen and the dump, the count line to
// the dump only.
TEST(LoadPTClass, ByNumbersWithStrictEdgesAndSummary) {
  WriteDecayFile("k.dec", {{1, 100, 300, 1e13f, 0},
                           {2, 96, 300},
                           {3, 104, 300},
                           {4, 100, 298},
                           {5, 100, 305},
                           {6, 102, 301, 3e13f, 2e16f},
                           {7, 50, 300}});
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"k.dec"};
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs(), "1 6 ");
  EXPECT_EQ(t.file, "k.dec");
  EXPECT_NE(t.ask.screen.find("aus welchem File? [.dec]"), std::string::npos);  // the stored name is no file
  EXPECT_NE(t.ask.screen.find("ab MR */nn(1)"), std::string::npos);
  EXPECT_NE(t.ask.screen.find("\n\reinlesen:  (Abbruch mit Taste)\r\n   1/1\r\n   1/6\r\n"), std::string::npos)
      << ::testing::PrintToString(t.ask.screen);
  EXPECT_EQ(t.ask.dump,
            "2 Eingabe-Datensätze aus k.dec\r\n"
            "p  101.0   T  300.5  maxKonz Toluol  3.000E13  O2  2.000E16\r\n"
            "\r\n");
  EXPECT_EQ(t.mem.stats.maxReact, 3e13f);
  EXPECT_TRUE(common::FileExists(kPtEnvName));  // written at every load
}

// A fir_pT.env shorter than its two records: said in a line; the values it holds are the
// proposals, the rest are the built-in ones, and the file is written whole again.
TEST(LoadPTClass, ShortPtEnvIsSaidAndFilledFromTheDefaults) {
  WriteDecayFile("k.dec", {{1, 100, 300}});
  Loaded t;
  PtWindows w;
  w.selection = {90, 110, 290, 310};
  common::testing::WriteText(kPtEnvName, FormatPtEnv(w).substr(0, 20));
  t.ask.answers["aus welchem File? "] = {"k.dec"};
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_NE(t.ask.screen.find("fir_pT.env nicht ganz lesbar (nur 20 von 32 Bytes), sonst Defaults\r\n"),
            std::string::npos)
      << t.ask.screen;
  ASSERT_GE(t.ask.realDefaults.size(), 2u);
  EXPECT_EQ(t.ask.realDefaults[0].second, 90.0f);
  EXPECT_EQ(t.ask.realDefaults[1].second, 104.0f);
  std::string text, why;
  ASSERT_EQ(common::ReadRegularFile(kPtEnvName, text, &why), common::ReadStatus::ok);
  EXPECT_EQ(text.size(), 32u);
}

TEST(LoadPTClass, SpreadWarnings) {
  struct Case { float p2, T2; bool pWarn, TWarn; };
  const Case cases[] = {{101, 301, false, false}, {102.9f, 299, true, false}, {100, 303, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "second decay at p " << c.p2 << ", T " << c.T2);
    WriteDecayFile("w.dec", {{1, 97, 299}, {2, c.p2, c.T2}});
    Loaded t;
    t.ask.answers["aus welchem File? "] = {"w.dec"};
    t.ask.answers["pLow "] = {"90"};
    ASSERT_EQ(t.Load(), LoadOutcome::Loaded);
    EXPECT_EQ(t.ask.dump.find("Warnung:  pMin=") != std::string::npos, c.pWarn) << c.p2;
    EXPECT_EQ(t.ask.dump.find("Warnung:  Tmin=") != std::string::npos, c.TWarn) << c.T2;
  }
  // pMin 100 and pMax 105: exactly 5 %, no warning; 105.1 warns. T spread of exactly 2 K: none.
  for (float pMax : {105.0f, 105.1f}) {
    WriteDecayFile("w.dec", {{1, 100, 299}, {2, pMax, 301}});
    Loaded t;
    t.ask.answers["aus welchem File? "] = {"w.dec"};
    t.ask.answers["pHigh"] = {"110"};
    ASSERT_EQ(t.Load(), LoadOutcome::Loaded);
    EXPECT_EQ(t.ask.dump.find("Warnung:  pMin=  100.0 pMax=  105.1\r\n") != std::string::npos, pMax > 105) << t.ask.dump;
    EXPECT_EQ(t.ask.dump.find("Tmin"), std::string::npos);
  }
}

TEST(LoadPTClass, NothingFoundMissingFileAndTheMrStart) {
  WriteDecayFile("k.dec", {{1, 100, 300}, {2, 100, 300}, {3, 100, 300}});
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"k.dec", "k.dec", "nix.dec"};
  t.ask.answers["ab MR */nn"] = {"2", "999"};
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs(), "2 3 ");
  // Asked again: the shortcut is declined, a start beyond every MR number finds nothing.
  t.ask.answers[kNextClassQuestion] = {"n", "n"};
  EXPECT_EQ(t.Load(), LoadOutcome::Empty);
  EXPECT_EQ(t.mem.curveCount, 0);
  EXPECT_NE(t.ask.screen.find("nix, keine so eine da, leider\r\n"), std::string::npos);
  // A missing file keeps what is in memory.
  t.ask.answers["aus welchem File? "] = {"k.dec", "nix.dec"};
  t.ask.answers["ab MR */nn"] = {""};
  ASSERT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Load(), LoadOutcome::NoFile);
  EXPECT_NE(t.ask.screen.find("File not found\r\n"), std::string::npos);
  EXPECT_EQ(t.mem.curveCount, 3);
}

// A class holds 69 curves; what the window holds beyond them is counted and said on the
// screen and in the dump. The shortcut's run of decays goes on in the next class, and the line
// says where.
TEST(LoadPTClass, AFullClassSaysWhatDidNotFitIn) {
  std::vector<Cond> conds;
  for (int mr = 1; mr <= 80; ++mr) conds.push_back({mr, 100, 300});
  conds.push_back({81, 50, 300});
  conds.push_back({82, 101, 300});
  for (int mr = 83; mr <= 160; ++mr) conds.push_back({mr, 50, 300});
  WriteDecayFile("big.dec", conds);
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"big.dec"};
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.mem.curveCount, 69);
  EXPECT_EQ(t.mem.curve(69).decay.mrNr, 69);
  EXPECT_EQ(t.ask.dump.find("69 Eingabe-Datensätze aus big.dec\r\n"), 0u);
  const std::string full = "Warnung:  Klasse voll (69 Kurven), 12 weitere im Fenster nicht eingelesen\r\n\r\n";
  EXPECT_NE(t.ask.dump.find(full), std::string::npos) << t.ask.dump;
  EXPECT_NE(t.ask.screen.find(full), std::string::npos);
  t.ask.dump.clear();
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);  // the shortcut: 70..80
  EXPECT_EQ(t.mem.curveCount, 11);
  EXPECT_EQ(t.ask.dump.find("Klasse voll"), std::string::npos);
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs(), "81 ");  // 82 lies outside its window
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs(), "82 ");
  t.ask.dump.clear();
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs().substr(0, 3), "83 ");
  EXPECT_EQ(t.mem.curve(69).decay.mrNr, 151);
  EXPECT_NE(t.ask.dump.find("Warnung:  Klasse voll (69 Kurven), weitere folgen ab 1/152\r\n"), std::string::npos)
      << t.ask.dump;
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs(), "152 153 154 155 156 157 158 159 160 ");
  EXPECT_EQ(t.Load(), LoadOutcome::NoMoreCurves);
}

// The shortcut goes on after the last curve by its place in the file: identifiers that repeat
// (sums of other files are all 1/1) cannot bring an earlier class back, and the classes end.
TEST(LoadPTClass, NextClassByPlaceWithRepeatedIdentifiers) {
  WriteDecayFile("rep.dec", {{1, 100, 300}, {2, 100, 300}, {1, 50, 300}, {2, 50, 300}, {1, 20, 300}, {1, 9, 300}});
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"rep.dec"};
  t.ask.answers["pLow "] = {"90"};
  t.ask.answers["pHigh"] = {"110"};
  ASSERT_EQ(t.Load(), LoadOutcome::Loaded);
  std::vector<std::string> classes;
  for (int n = 0; n < 10 && t.Load() == LoadOutcome::Loaded; ++n) classes.push_back(std::to_string(t.mem.curve(1).decay.pZelle).substr(0, 2) + ":" + t.Mrs());
  EXPECT_EQ(classes, (std::vector<std::string>{"50:1 2 ", "20:1 ", "9.:1 "}));
}

TEST(LoadPTClass, AKeyStopsTheLoad) {
  std::vector<Cond> conds;
  for (int mr = 1; mr <= 10; ++mr) conds.push_back({mr, 100, 300});
  WriteDecayFile("k.dec", conds);
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"k.dec"};
  t.ask.keyAfterPolls = 4;  // seen before the fourth decay
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.mem.curveCount, 3);
  EXPECT_EQ(t.ask.dump.substr(0, 22), "Einlesen abgebrochen\r\n");
  Loaded none;
  none.ask.answers["aus welchem File? "] = {"k.dec"};
  none.ask.keyAfterPolls = 1;
  EXPECT_EQ(none.Load(), LoadOutcome::Aborted);
  EXPECT_EQ(none.mem.curveCount, 0);
  EXPECT_EQ(none.ask.screen.back(), '\a');
  EXPECT_EQ(none.ask.dump, "");
}

// The shortcut takes the run of decays right after the class, in p +- 20 % and T +- 5 K of its
// first decay, and stops at the first one outside even when later ones would fit.
TEST(LoadPTClass, NextClassShortcut) {
  WriteDecayFile("k.dec", {{1, 100, 300}, {2, 100, 300}, {3, 50, 300}, {4, 59, 304}, {5, 40.5f, 296},
                           {6, 61, 300}, {7, 50, 300}, {8, 0, 300}, {9, 0, 300}});
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"k.dec"};
  t.ask.answers["pLow "] = {"90"};
  t.ask.answers["pHigh"] = {"110"};
  ASSERT_EQ(t.Load(), LoadOutcome::Loaded);
  ASSERT_EQ(t.Mrs(), "1 2 ");
  const std::string ptenv = common::testing::ReadText(kPtEnvName);
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);  // the question's default is yes
  EXPECT_EQ(t.Mrs(), "3 4 5 ");
  EXPECT_FLOAT_EQ(t.mem.selection.pLow, 40);
  EXPECT_EQ(common::testing::ReadText(kPtEnvName), ptenv);  // the shortcut leaves the file alone
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.Mrs(), "6 7 ");
  EXPECT_EQ(t.Load(), LoadOutcome::Empty);  // p = 0 at the start of the shortcut
  EXPECT_NE(t.ask.screen.find("nix, keine so eine da, leider"), std::string::npos);

  Loaded end;
  end.ask.answers["aus welchem File? "] = {"k.dec"};
  end.ask.answers["ab MR */nn"] = {"7"};
  end.ask.answers["pLow "] = {"40"};
  end.ask.answers["pHigh"] = {"60"};
  ASSERT_EQ(end.Load(), LoadOutcome::Loaded);
  ASSERT_EQ(end.Mrs(), "7 ");
  WriteDecayFile("k.dec", {{1, 100, 300}, {7, 50, 300}});
  EXPECT_EQ(end.Load(), LoadOutcome::NoMoreCurves);
  EXPECT_NE(end.ask.screen.find("keine weiteren Kurven\r\n"), std::string::npos);
  EXPECT_EQ(end.Mrs(), "7 ");
}

// The overview: its window edited (a pressure of 0 or below and equal bounds asked again), the
// rectangle gives the selection, the file starts over for the load, fir_pT.env gets both
// windows; without graphics the window is asked by numbers.
TEST(LoadPTClass, OverviewChoosesTheWindow) {
  WriteDecayFile("k.dec", {{1, 20, 250}, {2, 100, 300}, {3, 22, 251}});
  Loaded t;
  t.ask.answers["aus welchem File? "] = {"k.dec"};
  t.ask.answers[kOverviewQuestion] = {"j"};
  t.ask.answers["Bildausschnitt editieren "] = {"j"};
  t.ask.answers["pLow "] = {"0", "-3", "5"};
  t.ask.answers["pHigh"] = {"5", "500"};
  t.ask.answers["Tlow "] = {"200"};
  t.ask.answers["Thigh"] = {"200", "400"};
  EXPECT_EQ(t.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(t.ask.overviewDecays, 3);
  EXPECT_EQ(t.Mrs(), "1 3 ");
  EXPECT_NE(t.ask.screen.find("xAchse(log): p/mbar\r\nyAchse(lin): T/K\r\n"), std::string::npos);
  EXPECT_EQ(t.ask.screen.find("editiere Auswahlkriterien"), std::string::npos);
  size_t pos = 0;
  int gt0 = 0;
  while ((pos = t.ask.screen.find("größer als 0!", pos)) != std::string::npos) ++gt0, ++pos;
  EXPECT_EQ(gt0, 2);
  EXPECT_NE(t.ask.screen.find("ungleich pLow!"), std::string::npos);
  EXPECT_NE(t.ask.screen.find("ungleich Tlow!"), std::string::npos);
  // A refused answer does not become the default of the question asked again.
  std::vector<float> thigh, phigh;
  for (const auto& [prompt, def] : t.ask.realDefaults) {
    if (prompt == "Thigh") thigh.push_back(def);
    if (prompt == "pHigh") phigh.push_back(def);
  }
  EXPECT_EQ(thigh, (std::vector<float>{440, 440}));
  ASSERT_EQ(phigh.size(), 2u);
  EXPECT_FLOAT_EQ(phigh[1], std::exp(6.7f));
  PtWindows back;
  ASSERT_EQ(ParsePtEnv(common::testing::ReadText(kPtEnvName), back), "");
  EXPECT_FLOAT_EQ(back.overview.lnLow, std::log(5.0f));
  EXPECT_FLOAT_EQ(back.overview.lnHigh, std::log(500.0f));
  EXPECT_FLOAT_EQ(back.overview.Tlow, 200);
  EXPECT_FLOAT_EQ(back.overview.Thigh, 400);
  EXPECT_FLOAT_EQ(back.selection.pHigh, 30);

  Loaded n;
  n.ask.answers["aus welchem File? "] = {"k.dec"};
  n.ask.answers[kOverviewQuestion] = {"j"};
  n.ask.overviewWorks = false;
  n.ask.answers["pLow "] = {"90"};
  EXPECT_EQ(n.Load(), LoadOutcome::Loaded);
  EXPECT_EQ(n.Mrs(), "2 ");
  EXPECT_NE(n.ask.screen.find("editiere Auswahlkriterien (p/mbar, T/K):"), std::string::npos);
}

}  // namespace
}  // namespace multifit
