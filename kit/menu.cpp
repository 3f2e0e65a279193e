/*
 * Draws a tree of menu bars on a character screen and lets the user pick an item by keyboard.
 * path_ lists the open bars from the root to the one that takes the keys, and each bar remembers
 * its selected item and the screen it covers. choose reads keys, moves the selection and opens or
 * closes bars along path_ until an item, an exit key or Esc ends it. Bars must be added before
 * items that refer to them, and closing goes from the last bar back, as each saved background may
 * contain the bars below it.
 */
#include "kit/menu.h"

#include <algorithm>
#include <cctype>

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {

Menu::Menu(Screen& s, Keyboard& k, MenuColors colors, FrameStyle style) : s_(s), k_(k), colors_(colors), style_(style) {}

Menu::~Menu() = default;

int Menu::addBar(const MenuBar& bar) {
  bars_.push_back(Bar{bar, {}, 0, -1, {}, false});
  return static_cast<int>(bars_.size()) - 1;
}

// Position 0 asks for automatic placement: the next row in a vertical bar, two blanks after the
// previous text in a horizontal one. With "File" at 2 the next item goes to 2 + 4 + 2 = 8. The
// position is fixed here, even if the text changes later.
void Menu::addItem(int bar, MenuItem item) {
  Bar& b = bars_.at(static_cast<size_t>(bar));
  if (item.pos == 0) {
    if (b.items.empty()) {
      item.pos = b.def.kind == BarKind::Vertical ? 1 : 2;
    } else {
      const MenuItem& prev = b.items.back();
      item.pos = b.def.kind == BarKind::Vertical ? prev.pos + 1
                                                   : prev.pos + static_cast<int>(utf8Length(itemText(prev))) + 2;
    }
  }
  if (item.sub >= 0) bars_.at(static_cast<size_t>(item.sub)).parent = bar;
  b.items.push_back(std::move(item));
}

void Menu::addExitKey(Key key, int16_t result, int16_t selectCode) { exits_.push_back({key, result, selectCode}); }

std::string Menu::itemText(const MenuItem& it) const { return it.textFn ? it.textFn() : it.text; }

// A width of 0 means fit to the texts. In a horizontal bar with "Edit" at position 8 as its last
// item, w is 8 + 4 + 1 = 13: the text fills columns 8 to 11 of the bar, then come one blank and
// the frame.
Rect Menu::rectOf(const Bar& b) const {
  int w = b.def.width, h = 3;
  if (b.def.kind == BarKind::Vertical) {
    int rows = 0, len = 0;
    for (const MenuItem& it : b.items) {
      rows = std::max(rows, it.pos);
      len = std::max(len, static_cast<int>(utf8Length(itemText(it))));
    }
    if (w == 0) w = len + 2;
    h = rows + 2;
  } else if (w == 0) {
    for (const MenuItem& it : b.items) w = std::max(w, it.pos + static_cast<int>(utf8Length(itemText(it))));
    w += 1;
  }
  Rect r{b.def.col, b.def.row, b.def.col + w - 1, b.def.row + h - 1};
  r.right = std::min(r.right, kCols);
  r.bottom = std::min(r.bottom, kRows);
  return r;
}

Rect Menu::itemRect(const Bar& b, int i) const {
  Rect r = rectOf(b);
  const MenuItem& it = b.items[static_cast<size_t>(i)];
  if (b.def.kind == BarKind::Vertical) return Rect{r.left + 1, r.top + it.pos, r.right - 1, r.top + it.pos};
  int left = r.left + it.pos - 1;
  int right = std::min(left + static_cast<int>(utf8Length(itemText(it))) - 1, r.right - 1);  // inside the frame
  return Rect{left, r.top + 1, right, r.top + 1};
}

void Menu::drawItem(int bar, int i, bool current) {
  Bar& b = bars_[static_cast<size_t>(bar)];
  const MenuItem& it = b.items[static_cast<size_t>(i)];
  Rect r = itemRect(b, i);
  std::u32string t = decodeUtf8(itemText(it));
  uint8_t attr = current ? colors_.selected : colors_.normal;
  uint8_t letter = current ? colors_.letterSelected : colors_.letter;
  for (int c = 0; c < r.width(); ++c) {
    char32_t ch = c < static_cast<int>(t.size()) ? t[static_cast<size_t>(c)] : U' ';
    // letter counts from 1, hence c + 1; with 0 no character is singled out.
    s_.putChar(r.top, r.left + c, ch, c + 1 == it.letter ? letter : attr);
  }
}

void Menu::drawBar(int bar) {
  Bar& b = bars_[static_cast<size_t>(bar)];
  Rect r = rectOf(b);
  s_.fill(r, U' ', colors_.normal);
  drawFrame(s_, r, style_, colors_.frame, b.def.header, colors_.header);
  for (int i = 0; i < static_cast<int>(b.items.size()); ++i) drawItem(bar, i, i == b.sel);
}

void Menu::show(int bar) {
  Bar& b = bars_[static_cast<size_t>(bar)];
  // The background is saved only on the first show; saving again on a redraw would store the menu
  // itself as the background.
  if (!b.shown) {
    s_.save(rectOf(b), b.under);
    b.shown = true;
  }
  drawBar(bar);
}

void Menu::closeTop() {
  if (path_.empty()) return;
  Bar& b = bars_[static_cast<size_t>(path_.back())];
  if (b.shown) s_.restore(b.under);
  b.shown = false;
  path_.pop_back();
}

void Menu::openSub(int bar) {
  Bar& b = bars_[static_cast<size_t>(bar)];
  if (b.items.empty()) return;
  int sub = b.items[static_cast<size_t>(b.sel)].sub;
  if (sub < 0) return;
  path_.push_back(sub);
  show(sub);
}

bool Menu::findCode(int16_t code, int& bar, int& item) const {
  for (size_t b = 0; b < bars_.size(); ++b)
    for (size_t i = 0; i < bars_[b].items.size(); ++i)
      if (bars_[b].items[i].code == code) {
        bar = static_cast<int>(b);
        item = static_cast<int>(i);
        return true;
      }
  return false;
}

void Menu::hide() {
  while (!path_.empty()) closeTop();
}

void Menu::redraw() {
  for (int b : path_) show(b);
}

// Sets the path to the item with this code without drawing it; redraw or choose shows it. An
// unknown code changes nothing.
void Menu::select(int16_t code, bool openSub) {
  int bar, item;
  if (!findCode(code, bar, item)) return;
  // Must come before path_ is replaced, or bars on the old path would stay on the screen with
  // their shown flag set.
  hide();
  std::vector<int> chain;
  // Collected from the item's bar upwards, for example 3, 1, 0, then turned round to 0, 1, 3.
  for (int b = bar; b >= 0; b = bars_[static_cast<size_t>(b)].parent) chain.push_back(b);
  std::reverse(chain.begin(), chain.end());
  bars_[static_cast<size_t>(bar)].sel = item;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    Bar& p = bars_[static_cast<size_t>(chain[i])];
    for (size_t j = 0; j < p.items.size(); ++j)
      if (p.items[j].sub == chain[i + 1]) p.sel = static_cast<int>(j);
  }
  path_ = chain;
  int sub = bars_[static_cast<size_t>(bar)].items[static_cast<size_t>(item)].sub;
  if (openSub && sub >= 0) path_.push_back(sub);
}

int16_t Menu::selectedCode() const {
  if (path_.empty()) return bars_.empty() || bars_[0].items.empty() ? 0 : bars_[0].items[static_cast<size_t>(bars_[0].sel)].code;
  const Bar& b = bars_[static_cast<size_t>(path_.back())];
  return b.items.empty() ? 0 : b.items[static_cast<size_t>(b.sel)].code;
}

void Menu::setItemText(int16_t code, const std::string& text) {
  int bar, item;
  if (!findCode(code, bar, item)) return;
  bars_[static_cast<size_t>(bar)].items[static_cast<size_t>(item)].text = text;
  if (bars_[static_cast<size_t>(bar)].shown) drawBar(bar);
}

void Menu::move(int delta) {
  Bar& b = bars_[static_cast<size_t>(path_.back())];
  int n = static_cast<int>(b.items.size());
  if (n == 0) return;
  int old = b.sel;
  // % keeps the sign in C++, so n is added: with 3 items, going up from 0 gives (-1 + 3) % 3 = 2.
  b.sel = ((b.sel + delta) % n + n) % n;
  drawItem(path_.back(), old, false);
  drawItem(path_.back(), b.sel, true);
}

// Returns the chosen item's code, an exit key's result, or 0 for Esc in the first bar or a menu
// without bars. The path stays open on return, so the next call carries on from there unless hide
// is called.
int16_t Menu::choose() {
  if (bars_.empty()) return 0;
  if (path_.empty()) path_.push_back(0);
  for (int b : path_) show(b);
  bool wasVisible = s_.cursorVisible();
  s_.setCursorVisible(false);
  auto done = [&](int16_t code) {
    s_.setCursorVisible(wasVisible);
    return code;
  };
  for (;;) {
    Key key = k_.readKey();
    // Exit keys come first and so override the menu's own use of a key; shift and ctrl play no
    // part in the match.
    for (const ExitKey& e : exits_)
      if (e.key == key) {
        if (e.select != 0) {
          select(e.select, true);
          for (int b : path_) show(b);
        }
        return done(e.result);
      }
    int cur = path_.back();
    Bar& bar = bars_[static_cast<size_t>(cur)];
    bool vertical = bar.def.kind == BarKind::Vertical;
    int parent = path_.size() > 1 ? path_[path_.size() - 2] : -1;
    bool parentHorizontal = parent >= 0 && bars_[static_cast<size_t>(parent)].def.kind == BarKind::Horizontal;
    auto activate = [&]() -> bool {  // true: the item's code is the result
      if (bar.items.empty()) return false;
      if (bar.items[static_cast<size_t>(bar.sel)].sub >= 0) {
        openSub(cur);
        return false;
      }
      // An item with code 0 and no submenu cannot be chosen; the loop just reads on.
      return bar.items[static_cast<size_t>(bar.sel)].code != 0;
    };
    if (key.extended()) {
      uint8_t e = key.ext;
      if ((vertical && e == ext::Up) || (!vertical && e == ext::Left)) move(-1);
      else if ((vertical && e == ext::Down) || (!vertical && e == ext::Right)) move(1);
      else if (e == ext::Home && !bar.items.empty()) move(-bar.sel);
      else if (e == ext::End && !bar.items.empty()) move(static_cast<int>(bar.items.size()) - 1 - bar.sel);
      else if ((!vertical && e == ext::Down) || (vertical && e == ext::Right && !parentHorizontal)) openSub(cur);
      else if (vertical && parentHorizontal && (e == ext::Left || e == ext::Right)) {
        // Left or Right in a pull-down moves to the neighbour in the bar above and opens its
        // submenu, if it has one. closeTop must run first because move acts on the last bar of
        // path_.
        closeTop();
        move(e == ext::Left ? -1 : 1);
        openSub(path_.back());
      } else if (!vertical && e == ext::Left && parent >= 0) {
        closeTop();
      }
      continue;
    }
    if (key.ch == chr::Esc) {
      if (path_.size() > 1) {
        closeTop();
        continue;
      }
      return done(0);
    }
    if (key.ch == 13) {
      if (activate()) return done(bar.items[static_cast<size_t>(bar.sel)].code);
      continue;
    }
    // Selection letters of the current bar (letters without regard to case).
    auto fold = [](char32_t c) {
      if (c < 128) return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
      return c == U'Ä' ? U'ä' : c == U'Ö' ? U'ö' : c == U'Ü' ? U'ü' : c;
    };
    const char32_t typed = fold(cp437ToUnicode(key.ch));
    for (size_t i = 0; i < bar.items.size(); ++i) {
      const MenuItem& it = bar.items[i];
      std::u32string t = decodeUtf8(itemText(it));
      // A letter position outside the text is skipped before it is used as an index.
      if (it.letter <= 0 || static_cast<size_t>(it.letter) > t.size() || fold(t[static_cast<size_t>(it.letter - 1)]) != typed)
        continue;
      move(static_cast<int>(i) - bar.sel);
      if (activate()) return done(bar.items[static_cast<size_t>(bar.sel)].code);
      break;
    }
  }
}

}  // namespace kit
