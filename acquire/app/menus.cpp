/*
 * Builds the menu from the top down, because an item that opens a bar needs the number addBar
 * returned for it. Items with fixed text go in through AddItems; the settings items get a function
 * that asks settingsText for their text at each drawing. The six main entries are tied together by
 * index alone: names, headers, bars, Alt keys and the codes from cmd::MenuSollwerte on must keep
 * the same order.
 */
#include "acquire/app/menus.h"

#include "acquire/commands/commands.h"

namespace acquire {

namespace {
struct Entry {
  int16_t code;
  const char* text;
  // A row in a vertical bar, a column in a horizontal one.
  int pos;
  int letter;
};

// Positions are set by hand and must leave room for the text before: "Gosub" at 2 fills columns
// 2..6 and "Return" starts at 10. A longer text means moving the items after it.
void AddItems(kit::Menu& m, int bar, std::initializer_list<Entry> items) {
  for (const Entry& e : items) m.addItem(bar, {.code = e.code, .text = e.text, .letter = e.letter, .pos = e.pos});
}
}  // namespace

void BuildMenu(kit::Menu& m, const std::function<std::string(int)>& settingsText) {
  using kit::BarKind;
  const int main = m.addBar({BarKind::Vertical, 1, 2, 0, ""});
  const char* names[] = {"Sollwerte", "File", "Einstellen", "Zeigen", "Messen", "Batcher"};
  const char* headers[] = {" Sollwerte ", " Files ", " Einstellen ", " Zeige Einst ", " Messen ", " Batcher "};
  int bars[6];
  for (int i = 0; i < 6; ++i) bars[i] = m.addBar({BarKind::Horizontal, 18, 2 + i, 0, headers[i]});
  // Entry i has the code cmd::MenuSollwerte + i: "Messen", i = 4, is 48 in the range 44..49. None
  // of these is a command.
  for (int i = 0; i < 6; ++i)
    m.addItem(main, {.code = static_cast<int16_t>(cmd::MenuSollwerte + i), .text = names[i], .pos = i + 1, .sub = bars[i]});

  // Sollwerte: four vertical bars whose items show the current values.
  const int namen = m.addBar({BarKind::Vertical, 18, 3, 24, " Namen "});
  const int konzen = m.addBar({BarKind::Vertical, 28, 4, 20, " in 1e12/cm3 "});
  const int mcs = m.addBar({BarKind::Vertical, 40, 4, 27, " MCS-Werte "});
  const int sonst = m.addBar({BarKind::Vertical, 53, 2, 28, " Sonstiges "});
  m.addItem(bars[0], {.code = item::Namen, .text = "Namen", .letter = 1, .pos = 2, .sub = namen});
  m.addItem(bars[0], {.code = item::Konzen, .text = "Konzen", .letter = 1, .pos = 10, .sub = konzen});
  m.addItem(bars[0], {.code = item::McsWerte, .text = "MCS-Werte", .letter = 1, .pos = 20, .sub = mcs});
  m.addItem(bars[0], {.code = item::Sonstiges, .text = "Sonstiges", .letter = 2, .pos = 32, .sub = sonst});
  // Rows follow the order of the list, from 1 in each bar. The four lists together hold the 18
  // settings commands. The lambda copies settingsText and the code because it is called after
  // BuildMenu has returned, when the reference may no longer be valid.
  auto valued = [&](int bar, std::initializer_list<std::pair<int16_t, int>> items) {
    int row = 1;
    for (auto [code, letter] : items)
      m.addItem(bar, {.code = code, .letter = letter, .pos = row++, .textFn = [settingsText, c = code] { return settingsText(c); }});
  };
  valued(namen, {{cmd::Inert, 1}, {cmd::OHq, 1}, {cmd::Reakt, 1}, {cmd::Scav, 1}, {cmd::Reakt3, 0}});
  valued(konzen, {{cmd::SollcOHq, 0}, {cmd::SollcReakt, 0}, {cmd::SollcScav, 0}, {cmd::SollcReakt3, 0}});
  valued(mcs, {{cmd::SollSweeps, 6}, {cmd::SolltEnd, 6}, {cmd::SollblFrequ, 6}});
  valued(sonst, {{cmd::SollpZelle, 1}, {cmd::SollTzelle, 1}, {cmd::SollSumflow, 1}, {cmd::SollBlEnergie, 1},
                 {cmd::SollTrohr, 0}, {cmd::SollCalc, 1}});

  AddItems(m, bars[1], {{cmd::SaveOpen, "12345678.*", 2, 0}, {cmd::SaveMeas, "save 999/999", 13, 1},
                        {cmd::DosBefehl, "DosBefehl", 29, 1}, {cmd::Ende, "Exit Alt-X", 41, 2}});
  // Ueberlauf, like IstWerte, MessView and BatStack below, has no keyword, so a batch file cannot
  // give it and this item is its only way in.
  AddItems(m, bars[2], {{cmd::EinstKonz, "Konzen&p", 2, 1}, {cmd::Ueberlauf, "Überlauf", 12, 1},
                        {cmd::EinstTbad, "Tzelle", 22, 1}, {cmd::WartDauer, "WarteDauer", 30, 6},
                        {cmd::WartAnfang, "'ab jetzt'", 42, 1}, {cmd::WartWarte, "warte!", 54, 1}});
  AddItems(m, bars[3], {{cmd::IstWerte, "IstWerte", 2, 1}, {cmd::ProtIstWerte, ">prt", 11, 2},
                        {cmd::ZeigeCalib, "Calibration", 21, 1}, {cmd::ZeigeAntoine, "Antoine", 34, 1},
                        {cmd::ZeigeZeit, "Zeit", 42, 1}});
  AddItems(m, bars[4], {{cmd::MessBrumm, "MessBrumm", 2, 5}, {cmd::Messung, "Messreihe", 14, 1},
                        {cmd::MessView, "MessView", 26, 5}, {cmd::N2off, "N2off!", 37, 1}});
  AddItems(m, bars[5], {{cmd::BatGosub, "Gosub", 2, 1}, {cmd::BatReturn, "Return", 10, 1},
                        {cmd::BatKill, "Kill", 19, 1}, {cmd::BatChain, "Chain", 26, 1},
                        {cmd::BatMsg, "Msg", 34, 1}, {cmd::BatStack, "Stack", 40, 1}});

  // Alt keys: the entry's bar opens and the menu comes back there; Alt-X ends the program.
  const uint8_t alts[] = {kit::ext::AltS, kit::ext::AltF, kit::ext::AltE, kit::ext::AltZ, kit::ext::AltM, kit::ext::AltB};
  // Code 0 stands for no command; the third argument names the main entry, so AltM at i = 4 leads
  // to "Messen".
  for (int i = 0; i < 6; ++i) m.addExitKey(kit::extKey(alts[i]), 0, static_cast<int16_t>(cmd::MenuSollwerte + i));
  m.addExitKey(kit::extKey(kit::ext::AltX), cmd::Ende);
}

}  // namespace acquire
