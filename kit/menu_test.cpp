#include "kit/menu.h"

#include <gtest/gtest.h>

#include "kit/session.h"

namespace kit {
namespace {

// A cut of a pull-down menu: a vertical main bar with two entries, each opening a horizontal
// bar at column 18 on its row, one of them with a vertical submenu.
struct TwoLevel {
  explicit TwoLevel(Session& s) : m(s.screen, s.keys(), MenuColors{0x0F, 0x0E, 0x07, 0x70, 0x0F, 0x7F}) {
    int main = m.addBar({BarKind::Vertical, 1, 2, 13, ""});
    int soll = m.addBar({BarKind::Horizontal, 18, 2, 52, " Sollwerte "});
    int files = m.addBar({BarKind::Horizontal, 18, 3, 52, " Files "});
    int namen = m.addBar({BarKind::Vertical, 18, 5, 24, " Namen "});
    m.addItem(main, {.code = 44, .text = "Sollwerte", .sub = soll});
    m.addItem(main, {.code = 45, .text = "File", .sub = files});
    m.addItem(soll, {.code = 50, .text = "Namen", .letter = 1, .pos = 2, .sub = namen});
    m.addItem(soll, {.code = 51, .text = "Sonstiges", .letter = 2, .pos = 32});
    m.addItem(soll, {.code = 21, .text = "Überlauf", .letter = 1, .pos = 43});
    m.addItem(files, {.code = 34, .pos = 2, .textFn = [this] { return fileName; }});
    m.addItem(files, {.code = 35, .text = "save 999/999", .letter = 1, .pos = 13});
    m.addItem(files, {.code = 43, .text = "Exit Alt-X", .letter = 2, .pos = 41});
    m.addItem(namen, {.code = 1, .text = "Inertgas :", .letter = 1});
    m.addItem(namen, {.code = 2, .text = "OH-Quelle:", .letter = 1});
    m.addExitKey(extKey(ext::AltX), 43);
    m.addExitKey(extKey(ext::AltF), 0, 45);
  }
  std::string fileName = "12345678.*";
  Menu m;
};

TEST(Menu, ItemsSitAtTheirColumnsWithTheSelectionLetter) {
  Session s(": <Enter> <Right> <Left> <A-x>\n");
  TwoLevel t(s);
  EXPECT_EQ(t.m.choose(), 43);
  const Screen& sc = s.screen;
  // Horizontal bar of Sollwerte: frame at column 18, row 2, items on row 3.
  EXPECT_EQ(sc.at(2, 18).ch, U'╒');
  EXPECT_EQ(sc.at(4, 18).ch, U'╘');
  EXPECT_EQ(sc.textAt(3, 19, 5), "Namen");
  EXPECT_EQ(sc.textAt(3, 49, 9), "Sonstiges");
  EXPECT_EQ(sc.at(3, 19).attr, 0x7F);  // selected item, its letter
  EXPECT_EQ(sc.at(3, 20).attr, 0x70);
  EXPECT_EQ(sc.at(3, 50).attr, 0x0F);  // letter of "Sonstiges" at position 2
  EXPECT_EQ(sc.at(3, 49).attr, 0x07);
  EXPECT_NE(sc.rowText(2).find(" Sollwerte "), std::string::npos);
}

TEST(Menu, ChoosesByEnterLetterAndExitKeys) {
  Session s(": <Down> <Enter> <Right> <Enter>\n: s\n: <A-x>\n: <A-f>\n: <Esc> <Up> <Enter> n o\n");
  TwoLevel t(s);
  EXPECT_EQ(t.m.choose(), 35);  // File, save
  EXPECT_EQ(t.m.choose(), 35);  // the menu goes on where it was; the letter chooses
  EXPECT_EQ(t.m.choose(), 43);  // Alt-X returns at once
  EXPECT_EQ(t.m.choose(), 0);   // Alt-F selects File and opens its bar
  EXPECT_EQ(s.screen.textAt(4, 19, 10), "12345678.*");
  // Esc closes the File bar; Up, Enter opens Sollwerte; n opens Namen; o chooses OH-Quelle.
  EXPECT_EQ(t.m.choose(), 2);
  s.keys().push(kEsc);
  s.keys().push(charKey(0x81));  // ü chooses "Überlauf"
  EXPECT_EQ(t.m.choose(), 21);
}

TEST(Menu, SelectMovesTheSelectionAndTextsAreProducedWhenDrawn) {
  Session s(": <Enter>\n");
  TwoLevel t(s);
  t.fileName = "run7.*";
  t.m.select(2);
  EXPECT_EQ(t.m.choose(), 2);
  EXPECT_EQ(s.screen.textAt(7, 19, 10), "OH-Quelle:");
  t.m.hide();
  EXPECT_EQ(s.screen.text(), Screen().text());
  t.m.select(34);
  s.keys().push(kEnter);
  EXPECT_EQ(t.m.choose(), 34);
  EXPECT_EQ(s.screen.textAt(4, 19, 6), "run7.*");
  t.m.setItemText(35, "save 3/12");
  EXPECT_EQ(s.screen.textAt(4, 30, 9), "save 3/12");
}

}  // namespace
}  // namespace kit
