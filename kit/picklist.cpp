/*
 * Runs a modal list on the screen: run() saves the area under it, draws the items, then looks up
 * keys in the table until a command other than a cursor move ends the loop. A cursor command goes
 * through step() to find a selectable target, through ensureVisible() to shift the first visible
 * row, and on to a redraw. cur_ and top_ are the state these helpers share, so both must be right
 * before anything is drawn. Item numbers start at 1, rows at 0.
 */
#include "kit/picklist.h"

#include <algorithm>
#include <optional>

#include "kit/utf8.h"

namespace kit {

PickKeys::PickKeys() {
  table_ = {
      {charKey(13), pick::Select},       {charKey(chr::Esc), pick::Exit},         {extKey(ext::Up), pick::Up},
      {extKey(ext::Down), pick::Down},   {extKey(ext::Left), pick::Left},   {extKey(ext::Right), pick::Right},
      {extKey(ext::PgUp), pick::PgUp},   {extKey(ext::PgDn), pick::PgDn},   {extKey(ext::Home), pick::Home},
      {extKey(ext::End), pick::End},     {charKey(5), pick::Up},            {charKey(24), pick::Down},
      {charKey(19), pick::Left},         {charKey(4), pick::Right},         {charKey(18), pick::PgUp},
      {charKey(23), pick::Home},         {charKey(26), pick::End},
  };
}

// Dropping the old binding first keeps one entry per key, so command() can stop at its first
// match.
void PickKeys::set(Key key, int16_t command) {
  table_.erase(std::remove_if(table_.begin(), table_.end(), [&](const PickKeyBinding& b) { return b.key == key; }),
               table_.end());
  if (command != pick::None) table_.push_back({key, command});
}

int16_t PickKeys::command(const Key& key) const {
  for (const PickKeyBinding& b : table_)
    if (b.key == key) return b.command;
  return pick::None;
}

PickList::PickList(Screen& s, Keyboard& k, Rect outer, ColorSet colors, std::string hdr, bool framed,
                   FrameStyle style)
    : header(std::move(hdr)), s_(s), k_(k), outer_(outer), colors_(colors), framed_(framed), style_(style) {}

namespace {
Rect innerOf(const Rect& r, bool framed) {
  return framed ? Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r;
}
}  // namespace

int PickList::rowsVisible() const { return std::max(1, innerOf(outer_, framed_).height()); }

int PickList::colWidth() const { return std::max(1, innerOf(outer_, framed_).width() / std::max(1, columns)); }

// The range check comes before look, so the callback isn't asked about numbers such as the 0 that
// step() returns for Home when no item is selectable.
bool PickList::selectable(int16_t item) const {
  if (item < 1 || item > itemCount) return false;
  return !look || look(item) != ItemLook::Unselectable;
}

// Clamps the target to the list, then searches onward in the direction of travel. With item 3 of 8
// unselectable, one step down from 2 tries 3 and lands on 4.
int16_t PickList::step(int16_t from, int delta) const {
  int n = itemCount;
  if (n < 1) return from;
  int dir = delta > 0 ? 1 : -1;
  int t = std::clamp(from + delta, 1, n);
  for (int i = t; i >= 1 && i <= n; i += dir)
    if (selectable(static_cast<int16_t>(i))) return static_cast<int16_t>(i);
  // Nothing was selectable from the target to the end, so search back towards the start. A page
  // down from 2 to an unselectable last item 8 tries 7, 6 and so on, and stays at 2 if all fail.
  for (int i = t - dir; i != from && i >= 1 && i <= n; i -= dir)
    if (selectable(static_cast<int16_t>(i))) return static_cast<int16_t>(i);
  return from;
}

// Scrolls no further than needed. Item 70 in 2 columns is in row 34; with 11 visible rows and top_
// at 0, top_ becomes 24.
void PickList::ensureVisible(int16_t item) {
  int row = (item - 1) / std::max(1, columns);
  if (row < top_) top_ = row;
  if (row >= top_ + rowsVisible()) top_ = row - rowsVisible() + 1;
}

void PickList::drawItem(int16_t item) {
  if (item < 1 || item > itemCount) return;
  Rect in = innerOf(outer_, framed_);
  int cols = std::max(1, columns);
  int row = (item - 1) / cols - top_;
  if (row < 0 || row >= rowsVisible()) return;
  int w = colWidth();
  int col = in.left + ((item - 1) % cols) * w;
  ItemLook l = look ? look(item) : ItemLook::Normal;
  bool cur = item == cur_ && l != ItemLook::Unselectable;
  uint8_t attr = l == ItemLook::Unselectable ? colors_.unselectable
                 : l == ItemLook::Alternate  ? (cur ? colors_.altSelected : colors_.altNormal)
                                             : (cur ? colors_.selected : colors_.normal);
  std::u32string t = text ? decodeUtf8(text(item)) : std::u32string();
  for (int i = 0; i < w; ++i) s_.putChar(in.top + row, col + i, i < static_cast<int>(t.size()) ? t[static_cast<size_t>(i)] : U' ', attr);
  ++drawn_;
}

void PickList::drawAll() {
  Rect in = innerOf(outer_, framed_);
  // Clears first because the items may not cover the window: an inner width of 29 in two columns
  // gives 14 cells each and leaves one over, and drawItem() skips numbers past itemCount.
  s_.fill(in, U' ', colors_.normal);
  int cols = std::max(1, columns);
  for (int r = 0; r < rowsVisible(); ++r)
    for (int c = 0; c < cols; ++c) drawItem(static_cast<int16_t>((top_ + r) * cols + c + 1));
}

PickResult PickList::run(int16_t initial) {
  PickResult res;
  // Where the key table gives Ctrl+C a command, it is that command and no request to stop.
  std::optional<Keyboard::CtrlCAsKey> ctrlC;
  if (keys.command(charKey(3)) != pick::None) ctrlC.emplace(k_);
  SavedRegion under;
  if (!s_.save(outer_, under)) {
    res.status = PickStatus::NoRoom;
    return res;
  }
  if (framed_) {
    s_.fill(outer_, U' ', colors_.normal);
    drawFrame(s_, outer_, style_, colors_.frame, header, colors_.header);
  }
  // An empty list still gets cur_ = 1; Enter is then ignored, and a leaving command reports choice
  // 1.
  cur_ = static_cast<int16_t>(std::clamp<int>(initial, 1, std::max<int>(1, itemCount)));
  if (!selectable(cur_)) {
    int16_t f = step(cur_, 1);
    cur_ = selectable(f) ? f : step(cur_, -1);
  }
  top_ = 0;
  ensureVisible(cur_);
  drawAll();
  bool wasVisible = s_.cursorVisible();
  s_.setCursorVisible(false);
  if (onMove) onMove(cur_);
  const int cols = std::max(1, columns);
  const int page = rowsVisible() * cols;
  for (;;) {
    Key key = k_.readKey();
    int16_t cmd = keys.command(key);
    int16_t to = cur_;
    switch (cmd) {
      case pick::None: continue;
      case pick::Up: to = step(cur_, -cols); break;
      case pick::Down: to = step(cur_, cols); break;
      case pick::Left: to = step(cur_, -1); break;
      case pick::Right: to = step(cur_, 1); break;
      case pick::PgUp: to = step(cur_, -page); break;
      case pick::PgDn: to = step(cur_, page); break;
      // Starting from 0, and for End from itemCount + 1, lets the search include the first or last
      // item itself.
      case pick::Home: to = step(0, 1); break;
      case pick::End: to = step(static_cast<int16_t>(itemCount + 1), -1); break;
      case pick::Select:
        if (!selectable(cur_)) continue;
        [[fallthrough]];
      default:
        s_.restore(under);
        s_.setCursorVisible(wasVisible);
        res.command = cmd;
        res.choice = cur_;
        res.key = key;
        return res;
    }
    // Also catches Home and End in a list without selectable items, where step() returns its start
    // outside the list.
    if (to == cur_ || !selectable(to)) continue;
    int16_t from = cur_;
    int oldTop = top_;
    cur_ = to;
    ensureVisible(cur_);
    // A scroll moves every row, so all are redrawn. Otherwise two items suffice, and cur_ must
    // already be changed so that the old one is drawn without the highlight.
    if (top_ != oldTop) {
      drawAll();
    } else {
      drawItem(from);
      drawItem(cur_);
    }
    if (onMove) onMove(cur_);
  }
}

}  // namespace kit
