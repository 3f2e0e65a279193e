/*
 * Feeds scripted answers to the display-constant dialogs and checks both sides of the exchange:
 * the prompts written to the screen and the constants left in the struct. The two GrafikAnpassen
 * forms are told apart by the type of the constants passed. The last test checks the plot lines of
 * decay components and background against the axis mapping they should use.
 */
#include "plotcore/plotrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

namespace plotcore {
namespace {

// Answers the questions from a list (an empty answer keeps the default) and records the screen.
class ScriptedPrompts : public DialogPrompts {
 public:
  explicit ScriptedPrompts(std::deque<std::string> answers) : answers_(std::move(answers)) {}
  void Write(std::string_view text) override { screen += text; }
  float ReadReal(std::string_view prompt, float def) override {
    // to_string gives a float six decimals and an integer none, which is why the tests look for
    // "(3.000000)" but "(29)".
    screen += std::string(prompt) + " (" + std::to_string(def) + ")\n";
    std::string a = Next();
    return a.empty() ? def : std::stof(a);
  }
  int16_t ReadInteger(std::string_view prompt, int16_t def) override {
    screen += std::string(prompt) + " (" + std::to_string(def) + ")\n";
    std::string a = Next();
    return a.empty() ? def : static_cast<int16_t>(std::stoi(a));
  }
  std::string screen;

 private:
  std::string Next() {
    // Once the answers run out every further question gets an empty one, so an empty list accepts
    // all defaults and a loop that asks again does not read past the end.
    std::string a = answers_.empty() ? std::string() : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    return a;
  }
  std::deque<std::string> answers_;
};

TEST(GrafikAnpassen, SingleDecayFormStoresDecadesAsLnUnits) {
  DisplayConsts c;
  ScriptedPrompts first({"2.5", "3", "0.8", "29", "45"});
  GrafikAnpassen(first, c);
  // The two heading lines take 58 and 60 bytes with their line ends, 118 together; the second ends
  // in LF CR, the reverse of the first, and that order is pinned here.
  EXPECT_EQ(first.screen.substr(0, 118),
            "Folgende Konstanten beeinflussen die Art der Darstellung\r\n"
            "(in Klammern jeweils die aktuelle Einstellung als Default)\n\r");
  EXPECT_NE(first.screen.find("Anzahl Dekaden im Log-Plot (3.04"), std::string::npos);  // 7 ln units
  EXPECT_NE(first.screen.find("   Anfang des Fensters (<100%) (30)"), std::string::npos);
  EXPECT_NE(first.screen.find("   Höhe des Fensters (%, von oben) (60)"), std::string::npos);
  EXPECT_FLOAT_EQ(c.logRange, 3 * 2.302585093f);
  EXPECT_FLOAT_EQ(c.residualStart, 0.29f);
  // The dialog asks for the full height in percent and the struct holds half of it as a fraction:
  // 45 / 100 / 2 = 0.225.
  EXPECT_FLOAT_EQ(c.residualHalf, 0.225f);
  ScriptedPrompts second({});
  GrafikAnpassen(second, c);  // the entered values come back as defaults
  EXPECT_NE(second.screen.find("Anzahl Dekaden im Log-Plot (3.000000)"), std::string::npos) << second.screen;
  EXPECT_NE(second.screen.find("(<100%) (29)"), std::string::npos);
  EXPECT_NE(second.screen.find("von oben) (45)"), std::string::npos);
}

TEST(GrafikAnpassen, MultiDecayForm) {
  MultiDisplayConsts c;
  ScriptedPrompts ask({"", "4", "0.5", ""});
  GrafikAnpassen(ask, c);
  EXPECT_NE(ask.screen.find("Spreizung der Zeitskala (2.000000)"), std::string::npos);
  EXPECT_NE(ask.screen.find("Anzahl Dekaden pro Kurve (Fenster für's Clipping) (2.605"), std::string::npos);
  EXPECT_NE(ask.screen.find("Versatz pro Kurve (in Dekaden) (0.434"), std::string::npos);
  EXPECT_NE(ask.screen.find("Anzahl Dekaden im Log-Plot (ganzer Schirm) (5.211"), std::string::npos);
  EXPECT_FLOAT_EQ(c.spreizung, 2);
  EXPECT_FLOAT_EQ(c.bandRange, 4 * kLn10);
  EXPECT_FLOAT_EQ(c.curveOffset, 0.5f * kLn10);
  EXPECT_NEAR(c.logRange, 12, 1e-5);
}

// Decades of the multi-decay form must be positive: 0 and negative answers are asked again, and
// a stored value that is not positive is not offered again as the default.
TEST(GrafikAnpassen, MultiDecayFormRefusesDecadesThatAreNotPositive) {
  MultiDisplayConsts c;
  c.curveOffset = 0;
  // The answers in order: empty keeps the first default, 0 and -2 are refused before 3 is taken, 0
  // is refused before the empty answer, and 2 ends the form. That makes three refusals.
  ScriptedPrompts ask({"", "0", "-2", "3", "0", "", "2"});
  GrafikAnpassen(ask, c);
  EXPECT_FLOAT_EQ(c.bandRange, 3 * kLn10);
  EXPECT_FLOAT_EQ(c.curveOffset, kLn10);  // the empty answer took the positive default of 1
  EXPECT_FLOAT_EQ(c.logRange, 2 * kLn10);
  size_t refusals = 0;
  for (size_t at = ask.screen.find("größer als 0!"); at != std::string::npos; at = ask.screen.find("größer als 0!", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 3u);
}

TEST(PlotRules, LinesOfComponentsAndBackground) {
  const LogAxis ax{std::log(1e5f) + 0.5f, 7, 479};
  struct Case { float A, k; bool drawn; int colour; };
  // A zero amplitude has no logarithm and gives no line. For k = 100 the drop is 9 * 0.1 / 7 *
  // 479, cut to 61; for k = 32480 it would be about 20003, and no line is returned.
  const Case cases[] = {{0, 6, false, -1},         {1e5f, 100, true, colour::LightBlue},
                        {-2e4f, 100, true, colour::LightRed}, {1e5f, 32480, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "A " << c.A << ", k " << c.k);
    auto l = ComponentLine(ax, c.A, c.k, 9, 1e-3f);
    ASSERT_EQ(l.has_value(), c.drawn) << c.A << " " << c.k;
    if (!l) continue;
    EXPECT_EQ(l->colour, c.colour);
    EXPECT_EQ(l->y0, ax.Y(std::log(std::fabs(c.A))));
    EXPECT_EQ(l->y1 - l->y0, static_cast<int>(9.0f * c.k * 1e-3f / 7.0f * 479.0f));
  }
  EXPECT_FALSE(BackgroundLine(ax, 0));
  EXPECT_EQ(BackgroundLine(ax, 300)->colour, colour::LightBlue);
  EXPECT_EQ(BackgroundLine(ax, -300)->y0, ax.Y(std::log(300.0f)));
}

}  // namespace
}  // namespace plotcore
