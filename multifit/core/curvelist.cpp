/*
 * Runs the curve list box, turning its keys into changes of the curve memory. Item 1 is the
 * command line and item n stands for curve n - 1, so choice and curve number differ by one
 * throughout. listStatus selects the command: the Ctrl-arrows step through them, Return applies
 * the current one to the highlighted curve, and Ctrl-Return opens its dialogue or ends the
 * sorting. Commands 6 to 8 gather curves into a block, sortFirst to sortLast, which command 9
 * moves as a whole. The block is empty when sortLast is sortFirst - 1.
 */
#include "multifit/core/curvelist.h"

#include <algorithm>

#include "common/format.h"

namespace multifit {

namespace {

constexpr const char* kCrLf = "\r\n";

// Indexed by listStatus. Return, CtrlReturn, HasCtrlReturn and the tests for 6 and above depend on
// this order.
constexpr const char* kStatusText[kListStatuses] = {
    " w0 dialog",
    " toggle (to be fitted)",
    " toggle (to be drawn)",
    " set fit limit 'von' (change: ^CR)",
    " set fit limit 'bis' (change: ^CR)",
    " delete record from list",
    " sort in touch sequence",
    " sort by [React]",
    " sort by [Scav]",
    " move sorted block to (or ^CR)",
};

std::string Id(const CurveEntry& e) { return common::FormatDecayId(e.decay.diskNr, e.decay.mrNr); }

// A dump line's text and a time in ms, apart also when the time fills its five columns.
std::string Ms(const char* text, float seconds) {
  std::string out = text;
  common::AppendColumn(out, seconds * 1000.0f, 5, 1);
  return out;
}

// The bar column of a concentration: 13 + trunc(27 * v / max), 13 when max is 0.
size_t BarColumn(float v, float max) {
  if (max == 0) return 13;
  // With max = 10, v = 5 gives 13 + 13.5 = 26.5 and so column 26; v = max gives 40, the last
  // column.
  const float col = 13.0f + 27.0f * v / max;
  // Written as a negation so that a NaN also ends here and never reaches the cast.
  if (!(col >= 1.0f)) return 1;  // a negative concentration stays inside the line
  return col >= 40.0f ? 40 : static_cast<size_t>(col);
}

// Moves the curve at `from` to position `to`; the curves between shift by one towards `from`.
void MoveCurve(CurveMemory& mem, int from, int to) {
  auto at = [&mem](int c) { return mem.slot.begin() + c; };
  if (from < to) {
    // Of A B C D, moving 2 to 4 gives A C D B; the other branch, moving 4 to 2, gives A D B C.
    std::rotate(at(from), at(from + 1), at(to + 1));
  } else if (from > to) {
    std::rotate(at(to), at(from), at(from + 1));
  }
}

}  // namespace

std::string CurveLine(const CurveEntry& e, const ClassStats& st, const common::ChannelLayout& l) {
  std::string line(40, ' ');
  if (e.toBeDrawn) line[0] = 'D';
  if (e.toBeFitted) line[1] = 'F';
  if (e.singleChi2 > 0) line[2] = '!';
  if (e.fitFrom > l.firstChan) line[3] = '>';
  std::string id = Id(e);
  if (e.fitTo < l.lastChan) id += '<';
  line.replace(4, std::min(id.size(), size_t{36}), id.substr(0, 36));
  // Columns count from 1, indices from 0. R is written after S and hides it when both fall on the
  // same column.
  line[BarColumn(e.decay.cScav, st.maxScav) - 1] = 'S';
  line[BarColumn(e.decay.cReakt, st.maxReact) - 1] = 'R';
  return line;
}

// Finds the first channel that ends at or after tAnf (in seconds), or the last channel if none
// does. With channel ends at 1, 2 and 3 ms and tAnf = 1.5 ms it is the second. Channel numbers
// must fit into int8_t.
int8_t FitFromFor(const CurveEntry& e, const common::ChannelLayout& l, float tAnf) {
  int i = l.firstChan;
  while (i < l.lastChan && static_cast<float>(l.chanEnd[static_cast<size_t>(i)]) * e.decay.dwellTime < tAnf) ++i;
  return static_cast<int8_t>(i);
}

// The counterpart from the other end: the last channel that ends by tEnde, or the first channel if
// none does. With ends at 1, 2 and 3 ms and tEnde = 2.5 ms it is the second, as the third would
// reach beyond the limit.
int8_t FitToFor(const CurveEntry& e, const common::ChannelLayout& l, float tEnde) {
  int i = l.lastChan;
  while (i > l.firstChan && static_cast<float>(l.chanEnd[static_cast<size_t>(i)]) * e.decay.dwellTime > tEnde) --i;
  return static_cast<int8_t>(i);
}

void CurveList::Enter() {
  listStatus = 0;
  choice = 2;
  limitHeaderPending = true;
  sortFirst = 1;
  sortLast = 0;
}

// Must name the same states that CtrlReturn's switch handles, because the header offers ^CR by
// this answer.
bool CurveList::HasCtrlReturn() const {
  return listStatus == 0 || listStatus == 3 || listStatus == 4 || listStatus >= 6;
}

std::string CurveList::Header() const {
  // Both variants are five characters wide, so the header keeps its length.
  return std::string(" CR ══ ^") + "←" + " ══ ^" + "→" + " ══" + (HasCtrlReturn() ? " ^CR " : "═════") +
         "══ ESC ══ F1 ";
}

std::string CurveList::StatusText() const { return kStatusText[listStatus % kListStatuses]; }

std::string CurveList::ItemText(int16_t item) const {
  if (item == 1) return StatusText();
  if (item < 2 || item > mem_.curveCount + 1) return {};
  return CurveLine(mem_.curve(item - 1), mem_.stats, layout_);
}

bool CurveList::Selectable(int16_t item) const {
  if (item < 2 || item > mem_.curveCount + 1) return false;
  const int c = item - 1;
  // Curves already in the block cannot be picked while sorting or moving; Insert and MoveBlock
  // expect a curve outside it.
  return !(listStatus >= 6 && c >= sortFirst && c <= sortLast);
}

bool CurveList::Return() {
  const int c = choice - 1;
  // The result tells whether any curve is left. A choice outside the curves, such as one stepped
  // past the last by ++choice below, changes nothing.
  if (c < 1 || c > mem_.curveCount) return mem_.curveCount >= 1;
  if (listStatus < 6) {
    // Leaves an empty block at this curve, dropping any earlier one.
    sortFirst = c;
    sortLast = c - 1;
  }
  CurveEntry& e = Highlighted();
  switch (listStatus) {
    case 1: e.toBeFitted = !e.toBeFitted; ++choice; break;
    case 2: e.toBeDrawn = !e.toBeDrawn; ++choice; break;
    case 3:
      e.fitFrom = FitFromFor(e, layout_, win_.tAnf);
      // The header line goes out once, then one line per curve, until a new limit is entered.
      if (limitHeaderPending) {
        ask_.Dump(Ms("vorne", win_.tAnf) + " ms (zumindest jedoch einen Kanal) weglassen für:" + kCrLf);
        limitHeaderPending = false;
      }
      ask_.Dump(Id(e) + kCrLf);
      ++choice;
      break;
    case 4:
      e.fitTo = FitToFor(e, layout_, win_.tEnde);
      if (limitHeaderPending) {
        ask_.Dump("hinten fitten bis" + common::FormatValueError(win_.tEnde * 1000.0f, 0) + " ms   für:" + kCrLf);
        limitHeaderPending = false;
      }
      ask_.Dump(Id(e) + kCrLf);
      ++choice;
      break;
    case 5: Delete(c); break;
    case 6: case 7: case 8: Insert(c); break;
    case 9: MoveBlock(c); break;
    default: break;
  }
  return mem_.curveCount >= 1;
}

void CurveList::Delete(int c) {
  // The curve is moved to the end first, so the others keep their order and only the last slot has
  // to be cleared.
  MoveCurve(mem_, c, mem_.curveCount);
  mem_.slot[static_cast<size_t>(mem_.curveCount)] = CurveEntry{};
  --mem_.curveCount;
  // The highlight shows the next curve; after the last one, the new last curve.
  choice = static_cast<int16_t>(std::min<int>(choice, mem_.curveCount + 1));
}

void CurveList::Insert(int c) {
  const CurveEntry& cur = mem_.curve(c);
  // Looks for the place behind the block's curves with a smaller or equal value, so equal curves
  // stay in the order they were picked. Status 6 always ends up behind the whole block. cur refers
  // into the curve memory and must not be used after a move.
  int ins = sortFirst;
  while (ins <= sortLast) {
    const CurveEntry& at = mem_.curve(ins);
    const bool after = listStatus == 6   ? true
                       : listStatus == 7 ? at.decay.cReakt <= cur.decay.cReakt
                                         : at.decay.cScav <= cur.decay.cScav;
    if (!after) break;
    ++ins;
  }
  // Taking the curve out shifts the block up, hence the target one lower. With block 4..5 and c =
  // 2 in touch sequence, ins goes from 6 to 5 and the block becomes 3..5. The highlight then
  // already shows the next curve.
  if (c < ins) {  // above the block: it moves up by one and grows by one
    --ins;
    MoveCurve(mem_, c, ins);
    --sortFirst;
  } else {  // below the block
    MoveCurve(mem_, c, ins);
    ++sortLast;
    // Position c now holds a curve that was above it or the inserted one, so the highlight steps
    // on to the next curve not yet looked at.
    if (c < mem_.curveCount) ++choice;
  }
}

void CurveList::MoveBlock(int c) {
  if (c < sortFirst) {
    // Brings the curves from c up to the block below it one by one, nearest first, which keeps
    // their order. With block 4..5 of five curves and c = 2, the order becomes 1 4 5 2 3.
    for (int k = sortFirst - 1; k >= c; --k) {
      MoveCurve(mem_, k, sortLast);
      --sortFirst;
      --sortLast;
    }
  } else {
    // Here the curves between the block and c go above it, and the block ends just before c, which
    // stays in place. With block 1..2 and c = 5, the order becomes 3 4 1 2 5.
    for (int k = sortLast + 1; k <= c - 1; ++k) {
      MoveCurve(mem_, sortLast + 1, sortFirst);
      ++sortFirst;
      ++sortLast;
    }
  }
  EmptyBlock();
  listStatus = 0;
}

void CurveList::CtrlReturn() {
  switch (listStatus) {
    case 0: W0Dialog(); break;
    case 3: {
      // Asked in ms, kept in seconds. The new limit stays in win_ even if it is not applied to all
      // curves, as Return uses it for single ones.
      win_.tAnf = ask_.ReadReal("fitten ab  tAnf/ms  ", win_.tAnf * 1000.0f) / 1000.0f;
      if (ask_.AskYesNo("tAnf anwenden auf alle Kurven", false)) {
        for (int c = 1; c <= mem_.curveCount; ++c) mem_.curve(c).fitFrom = FitFromFor(mem_.curve(c), layout_, win_.tAnf);
        ask_.Dump(Ms("vorne", win_.tAnf) + " ms (zumindest jedoch einen Kanal) weglassen für alle Kurven" + kCrLf);
        limitHeaderPending = false;
      } else {
        limitHeaderPending = true;
        ask_.Write(std::string("  auf einzelne Kurven anwenden durch <Return>") + kCrLf);
      }
      break;
    }
    case 4: {
      win_.tEnde = ask_.ReadReal("fitten bis tEnde/ms ", win_.tEnde * 1000.0f) / 1000.0f;
      if (ask_.AskYesNo("tEnd anwenden auf alle Kurven", false)) {
        for (int c = 1; c <= mem_.curveCount; ++c) mem_.curve(c).fitTo = FitToFor(mem_.curve(c), layout_, win_.tEnde);
        ask_.Dump(Ms("alle Kurven fitten bis", win_.tEnde) + " ms" + kCrLf);
        limitHeaderPending = false;
      } else {
        limitHeaderPending = true;
        ask_.Write(std::string("  auf einzelne Kurven anwenden durch <Return>") + kCrLf);
      }
      break;
    }
    case 6: case 7: case 8: case 9: EmptyBlock(); break;
    default: break;
  }
}

void CurveList::W0Dialog() {
  // A w0 curve is one whose cReakt is exactly 0.
  auto each = [this](auto f) {
    for (int c = 1; c <= mem_.curveCount; ++c)
      if (mem_.curve(c).decay.cReakt == 0) f(mem_.curve(c));
  };
  if (ask_.AskYesNo("alle w0-Kurven auf 'nicht fitten' setzen", false)) {
    each([](CurveEntry& e) { e.toBeFitted = false; });
    ask_.Dump(std::string("w0-Kurven ausschließen") + kCrLf);
  } else if (ask_.AskYesNo("alle w0-Kurven auf 'fitten' setzen", false)) {
    each([](CurveEntry& e) { e.toBeFitted = true; });
    ask_.Dump(std::string("w0-Kurven einschließen") + kCrLf);
  }
  if (ask_.AskYesNo("für alle w0-Kurven 'fitten bis' setzen", false)) {
    // Proposes 60 ms rather than the current limit, and the answer also becomes the tEnde that
    // status 4 uses.
    win_.tEnde = ask_.ReadReal("auf: tEnde/ms ", 60.0f) / 1000.0f;
    each([this](CurveEntry& e) { e.fitTo = FitToFor(e, layout_, win_.tEnde); });
    ask_.Dump(Ms("w0-Kurven fitten bis", win_.tEnde) + " ms" + kCrLf);
  }
}

void CurveList::CtrlLeft() {
  if (listStatus > 0) --listStatus;
  else listStatus = BlockEmpty() ? 8 : 9;
  if (listStatus < 6) EmptyBlock();
}

void CurveList::CtrlRight() {
  if ((listStatus == 9 && !BlockEmpty()) || (listStatus == 8 && BlockEmpty())) listStatus = 0;
  else ++listStatus;
  // Steps among 6 to 9 keep the block, so it can be sorted and then moved; going back to the other
  // commands gives it up.
  if (listStatus < 6) EmptyBlock();
}

void CurveList::Help() {
  const char* const lines[] = {
      "",
      "Die Auswahlbox zeigt die in den Speicher eingelesenen Kurven.",
      "Dabei werden die Konzentrationen von Reaktand und Scavenger mit 'R'",
      "bzw 'S' grob angezeigt. Die Zeichen 'DF!><' geben an ob die Kurve:",
      "gezeichnet/gefittet wird, einzeln gefittet wurde, vorne/hinten Punkte fehlen.",
      "",
      "Ctrl-<Pfeil> ändert den Status der Befehlszeile (ausprobieren!)",
      "",
      "Return : abhängig vom Status der Befehlszeile wird jeweils:",
      "   'toggle ..'  die Kurve freigegeben zur Grafik/zum Fit ('DF')",
      "  'fit limits'  eine Anzahl Intervalle weggelassen (s.u. Default)",
      "      'delete'  die Kurve aus der Liste gelöscht",
      "    'sort ...'  die Kurve einsortiert",
      "        'move'  der sortierte Block verschoben",
      "",
      "Ctrl-Return (^CR): abhängig vom Status der Befehlszeile wird",
      "   'sort/move'  das Sortieren beendet",
      "   'w0-dialog'  Sonderbehandlung der w0-Kurven",
      "  'fit limits'  bzw die Eingabe der Defaults ermöglicht",
      "",
      "ESC    : Rückehr zum Hauptmenu",
      "F1     : zeigt diesen Text",
  };
  for (const char* l : lines) ask_.Write(std::string(l) + kCrLf);
  // The text stays up until a line is entered.
  ask_.Write(kCrLf);
  ask_.Write("Return");
  ask_.WaitLine();
}

}  // namespace multifit
