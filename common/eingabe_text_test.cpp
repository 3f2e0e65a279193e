/*
 * Checks how typed answers become values: a text converts whole or gives nothing, and cuts count
 * characters, not bytes. Reals take two steps, a normaliser that mends the spelling and then the
 * stricter ParseReal. The tables print a failing input in quotes so that blanks show.
 */
#include "common/eingabe_text.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(ParseInteger, AcceptsSixteenBitDecimalsOnly) {
  // 32768 and -32769 lie one step outside int16_t on either side; the twenty nines overflow 64
  // bits as well.
  struct Case { const char* text; std::optional<int16_t> want; } cases[] = {
      {"12", 12}, {"  -5", -5}, {"+7", 7}, {"32767", 32767}, {"-32768", -32768},
      {"32768", std::nullopt}, {"-32769", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"1a", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt16(c.text), c.want) << '"' << c.text << '"';
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
}

TEST(ParseReal, NormalisedAnswersConvert) {
  struct Case { const char* typed; std::optional<float> want; } cases[] = {
      {"3,5", 3.5f}, {",5", 0.5f}, {"-.5", -0.5f}, {"-,5", -0.5f}, {"7", 7.0f}, {" 7", 7.0f},
      {"1e3", 1000.0f}, {"2.5E-3", 2.5e-3f}, {"5.", 5.0f}, {"+2", 2.0f},
      {"abc", std::nullopt}, {"1,2,3", std::nullopt}, {"1e", std::nullopt}, {"1e400", std::nullopt},
      {"", std::nullopt}, {"  ", std::nullopt}, {"3 ", std::nullopt}, {"0x10", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseReal(NormaliseReal(c.typed)), c.want) << '"' << c.typed << '"';
}

TEST(ParseReal, RangeReaderOnlyMendsTheComma) {
  EXPECT_EQ(NormaliseRangeReal(",5"), "0.5");
  EXPECT_EQ(NormaliseRangeReal("1,5"), "1.5");
  EXPECT_EQ(NormaliseRangeReal("-,5"), "-.5");
  // No zero was put after the minus, so ParseReal refuses the text; NormaliseReal makes the same
  // input give -0.5.
  EXPECT_EQ(ParseReal("-.5"), std::nullopt);
  EXPECT_EQ(NormaliseRangeReal(".5"), ".5");
}

TEST(YesNo, SingleLettersOrTheDefault) {
  struct Case { const char* answer; bool defaultYes; std::optional<bool> want; } cases[] = {
      {"", true, true}, {"", false, false}, {"N", true, false}, {"n", true, false},
      {"J", false, true}, {"j", false, true}, {"Y", false, true}, {"y", false, true},
      {"ja", false, std::nullopt}, {" ", true, std::nullopt}, {"x", true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(YesNoAnswer(c.answer, c.defaultYes), c.want) << '"' << c.answer << '"';
}

TEST(Cut, CountsCharactersNotBytes) {
  // ö and ß take two bytes each in UTF-8, so these four characters are six bytes.
  EXPECT_EQ(Cut("größer als 0!", 4), "größ");
  EXPECT_EQ(Cut("abc", 5), "abc");
  EXPECT_EQ(Cut("abc", 0), "");
  EXPECT_EQ(CharCount("größer"), 6u);
  // A byte that is no UTF-8 is one character, as the screen shows it.
  EXPECT_EQ(Cut("\x80\x80" "abc", 2), "\x80\x80");
  // 0xC3 opens a two-byte sequence that 'a' cannot continue, so it counts alone. The literal is
  // split because the hex escape would swallow the letters.
  EXPECT_EQ(Cut("\xC3" "ab", 2), "\xC3" "a");
  EXPECT_EQ(CharCount("a\x80\xC3"), 3u);
}

}  // namespace
}  // namespace common
