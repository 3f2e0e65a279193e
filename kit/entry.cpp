/*
 * Runs a form in a window: the caller adds fields, then run() shows them and moves the cursor
 * until the user quits or is done. editField() collects the keys for one field and leaves its text
 * in edited_ and changed_; run() passes changed text to store(), which parses it, checks it and
 * hands it to the field's setter. The values themselves live with the caller: display() fetches
 * them through the field's callbacks at each drawing, so a screen shows what the setters really
 * kept.
 */
#include "kit/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {
namespace {

std::u32string fit(std::u32string t, int width, bool right) {
  // Longer text loses its right end, so a field never draws over its neighbours.
  if (static_cast<int>(t.size()) > width) t.resize(static_cast<size_t>(width));
  std::u32string pad(static_cast<size_t>(width) - t.size(), U' ');
  return right ? pad + t : t + pad;
}

std::string formatReal(double v, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (static_cast<int>(std::string(buf).size()) > width) {
    // A positive number in exponent form takes p + 6 characters with a two-digit exponent, so
    // width - 6 is the first precision worth trying. With width 8, 1234567 gives 1.23e+06; a minus
    // sign costs one more digit. If even p = 0 is too wide, that last text is returned and fit()
    // cuts it.
    for (int p = std::max(0, width - 6); p >= 0; --p) {
      std::snprintf(buf, sizeof buf, "%.*e", p, v);
      if (static_cast<int>(std::string(buf).size()) <= width) break;
    }
  }
  return buf;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool numericChar(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',' || c == 'e' || c == 'E';
}

}  // namespace

EntryScreen::EntryScreen(Screen& s, Keyboard& k, Rect outer, WindowAttrs attrs, std::string header, bool framed)
    : s_(s), k_(k), win_(s, outer, attrs, std::move(header), framed, kSingleFrame), outer_(outer) {}

EntryScreen::Field EntryScreen::newField(Kind kind, int row, int promptCol, const std::string& prompt, int valueCol,
                                         const std::string& picture) const {
  Field f;
  f.kind = kind;
  f.row = row;
  f.promptCol = promptCol;
  f.valueCol = valueCol;
  f.prompt = prompt;
  f.picture = picture;
  // Counted in characters, not bytes, since it is a number of screen cells.
  f.width = static_cast<int>(utf8Length(picture));
  f.attr = fieldAttr;
  return f;
}

int16_t EntryScreen::addField(Field f) {
  fields_.push_back(std::move(f));
  return static_cast<int16_t>(fields_.size() - 1);
}

int16_t EntryScreen::addReal(int row, int promptCol, const std::string& prompt, int valueCol, const std::string& picture,
                             int decimals, std::function<double()> get, std::function<void(double)> set, double lo,
                             double hi) {
  Field f = newField(Kind::Real, row, promptCol, prompt, valueCol, picture);
  f.decimals = decimals;
  f.get = std::move(get);
  f.set = std::move(set);
  f.lo = lo;
  f.hi = hi;
  return addField(std::move(f));
}

int16_t EntryScreen::addText(int row, int promptCol, const std::string& prompt, int valueCol, const std::string& picture,
                             std::function<std::string()> toText, std::function<void(const std::string&)> fromText) {
  Field f = newField(Kind::Text, row, promptCol, prompt, valueCol, picture);
  f.toText = std::move(toText);
  f.fromText = std::move(fromText);
  return addField(std::move(f));
}

int16_t EntryScreen::addToggle(int row, int col, int width, std::function<std::string()> show,
                               std::function<void(int)> toggle) {
  Field f = newField(Kind::Toggle, row, 0, "", col, "");
  // The empty picture gave width 0, so the real width is set here. The empty prompt keeps draw()
  // from using column 0.
  f.width = width;
  f.show = std::move(show);
  f.toggle = std::move(toggle);
  return addField(std::move(f));
}

// Labels are kept apart from fields_, so they take no field number and the cursor can't land on
// them.
void EntryScreen::addLabel(int row, int col, const std::string& text) {
  Field f;
  f.kind = Kind::Label;
  f.row = row;
  f.promptCol = col;
  f.valueCol = 0;
  f.prompt = text;
  f.picture = "";
  f.attr = promptAttr;
  labels_.push_back(std::move(f));
}

void EntryScreen::setFieldAttr(int16_t field, uint8_t attr) {
  if (field < 0 || field >= fieldCount()) return;
  fields_[static_cast<size_t>(field)].attr = attr;
  // Before run() opens the window the attribute is only stored; drawAll() shows it later.
  if (shown_) draw(field, false);
}

uint8_t EntryScreen::getFieldAttr(int16_t field) const {
  return field >= 0 && field < fieldCount() ? fields_[static_cast<size_t>(field)].attr : 0;
}

void EntryScreen::redrawField(int16_t field) {
  if (shown_ && field >= 0 && field < fieldCount()) draw(field, false);
}

std::string EntryScreen::display(const Field& f) const {
  switch (f.kind) {
    case Kind::Real: return formatReal(f.get(), f.width, f.decimals);
    case Kind::Text: return f.toText();
    case Kind::Toggle: return f.show();
    case Kind::Label: return f.prompt;
  }
  return {};
}

void EntryScreen::draw(int16_t field, bool editing) {
  const Field& f = fields_[static_cast<size_t>(field)];
  // Row 1 is the frame's own row, hence the - 1: with outer_.top at 10, row 3 lands on screen row
  // 12.
  if (!f.prompt.empty()) s_.put(outer_.top + f.row - 1, outer_.left + f.promptCol - 1, f.prompt, promptAttr);
  std::u32string t = fit(decodeUtf8(display(f)), f.width, f.kind == Kind::Real);
  s_.put(outer_.top + f.row - 1, outer_.left + f.valueCol - 1, encodeUtf8(t), editing ? cursorAttr : f.attr);
}

void EntryScreen::drawAll() {
  for (const Field& l : labels_) s_.put(outer_.top + l.row - 1, outer_.left + l.promptCol - 1, l.prompt, promptAttr);
  for (int16_t i = 0; i < fieldCount(); ++i) draw(i, false);
}

// Looks for the nearest field with a nonzero attribute, wrapping at both ends. The second + n
// keeps the index from going negative: from 0 with dir -1 and n = 3, -1 becomes 2. The last step
// tries from itself, which is also the answer when no other field is visible.
int16_t EntryScreen::next(int16_t from, int dir) const {
  int n = fieldCount();
  for (int step = 1; step <= n; ++step) {
    int i = ((from + dir * step) % n + n) % n;
    if (fields_[static_cast<size_t>(i)].attr != 0) return static_cast<int16_t>(i);
  }
  return from;
}

bool EntryScreen::store(Field& f, const std::string& text) {
  if (f.kind == Kind::Text) {
    f.fromText(text);
    return true;
  }
  if (f.kind != Kind::Real) return true;
  std::string t = trim(text);
  std::replace(t.begin(), t.end(), ',', '.');
  // An empty answer counts as 0 and still has to lie in the range. Text with anything left over
  // after the number, or a value too large for a double, becomes NAN and is refused like one out
  // of range.
  double v = 0;
  if (!t.empty()) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite(v)) v = NAN;
  }
  if (std::isnan(v) || v < f.lo || v > f.hi) {
    char msg[80];
    std::snprintf(msg, sizeof msg, " %g .. %g ", f.lo, f.hi);
    s_.write("\a");
    // Clears an earlier message from the bottom line before the new range is written there.
    win_.redrawFrame();
    s_.put(outer_.bottom, outer_.left + 1, msg, 0x4F);
    return false;
  }
  f.set(v);
  return true;
}

// Edits one field; returns the key that ended it and leaves the text in edited_.
int EntryScreen::editField(int16_t field) {
  // f refers into fields_, so the callbacks run during an edit must not add fields: a growing
  // vector would move it.
  Field& f = fields_[static_cast<size_t>(field)];
  const int row = outer_.top + f.row - 1, col = outer_.left + f.valueCol - 1;
  if (f.kind == Kind::Toggle) {
    for (;;) {
      draw(field, true);
      s_.setCursor(row, col);
      Key k = k_.readKey();
      if (!k.extended() && (k.ch == ' ' || k.ch == '+' || k.ch == '-')) {
        f.toggle(k.ch == '-' ? -1 : 1);
        continue;
      }
      draw(field, false);
      return k.extended() ? 256 + k.ext : k.ch;
    }
  }
  Keyboard::LineInput line(k_);
  // The starting text as shown, perhaps rounded. It is the yardstick for changed_, also when a
  // refused text is brought back.
  const std::u32string before = decodeUtf8(trim(display(f)));
  std::u32string text = before;
  bool fresh = true;  // the first character typed replaces the shown value
  if (retry_) {       // a refused answer comes back for correction
    text = decodeUtf8(*retry_);
    retry_.reset();
    fresh = false;
  }
  size_t pos = text.size();
  for (;;) {
    std::u32string shown = fit(text, f.width, false);
    s_.put(row, col, encodeUtf8(shown), cursorAttr);
    // Text may be longer than the field, so the cursor stops at the last cell while pos moves on.
    s_.setCursor(row, col + static_cast<int>(std::min<size_t>(pos, static_cast<size_t>(f.width - 1))));
    Key k = k_.readKey();
    if (k.extended()) {
      switch (k.ext) {
        case ext::Left: if (pos > 0) --pos; fresh = false; continue;
        case ext::Right: if (pos < text.size()) ++pos; fresh = false; continue;
        case ext::Home: pos = 0; fresh = false; continue;
        case ext::End: pos = text.size(); fresh = false; continue;
        case ext::Del: if (pos < text.size()) text.erase(pos, 1); fresh = false; continue;
        default:
          edited_ = encodeUtf8(text);
          changed_ = text != before;
          return 256 + k.ext;
      }
    }
    if (k.ch == 8) {
      if (pos > 0) text.erase(--pos, 1);
      fresh = false;
    } else if (k.ch == 25) {
      text.clear();
      pos = 0;
    } else if (k.ch >= 32) {
      // An X anywhere in the picture, or an empty picture, admits every character.
      bool numeric = !f.picture.empty() && f.picture.find('X') == std::string::npos;
      if (numeric && !numericChar(k.ch)) continue;
      if (fresh) {
        text.clear();
        pos = 0;
        fresh = false;
      }
      // A full field ignores further characters; nothing is pushed out at the right.
      if (static_cast<int>(text.size()) < f.width) text.insert(pos++, 1, cp437ToUnicode(k.ch));
    } else {
      edited_ = encodeUtf8(text);
      changed_ = text != before;
      return k.ch;
    }
  }
}

EntryResult EntryScreen::run(int16_t startField) {
  EntryResult res;
  if (!win_.open()) {
    res.command = entry::NoRoom;
    return res;
  }
  shown_ = true;
  drawAll();
  bool wasVisible = s_.cursorVisible();
  s_.setCursorVisible(true);
  // An out-of-range start is pulled to the nearest field, and a hidden one passes the cursor to
  // the next visible field.
  int16_t cur = fieldCount() == 0 ? 0 : std::clamp<int16_t>(startField, 0, static_cast<int16_t>(fieldCount() - 1));
  if (fieldCount() > 0 && fields_[static_cast<size_t>(cur)].attr == 0) cur = next(cur, 1);
  for (;;) {
    if (fieldCount() == 0) {
      Key k = k_.readKey();
      if (k == kEsc) break;
      if (k == extKey(ext::PgDn) || k == extKey(ext::F10) || k == kCtrlEnter || k == kEnter) {
        res.command = entry::Done;
        break;
      }
      continue;
    }
    edited_.clear();
    changed_ = false;
    int key = editField(cur);
    Field& f = fields_[static_cast<size_t>(cur)];
    bool quit = key == chr::Esc;
    // Enter is done when no visible field follows: next() then wraps to a lower number or returns
    // cur itself.
    bool done = key == 256 + ext::PgDn || key == 256 + ext::F10 || key == 10 ||
                (key == 13 && next(cur, 1) <= cur);
    int dir = (key == 256 + ext::Up || key == 256 + ext::ShiftTab) ? -1
              : (key == 256 + ext::Down || key == 9 || key == 13)  ? 1
                                                                    : 0;
    if (!quit && !done && dir == 0) continue;
    // A field left unchanged keeps its value exactly (its text may be rounded).
    if (f.kind != Kind::Toggle && changed_) {
      if (!store(f, edited_)) {
        if (quit) {  // leaving without a valid value: the old one stays
          win_.redrawFrame();
        } else {
          // The cursor stays on this field, and editField() takes the refused text up again.
          // onLeave is not called until the value is accepted.
          retry_ = edited_;
          continue;
        }
      } else {
        win_.redrawFrame();
      }
    }
    // Drawn after storing, so the field shows the value as its getter now returns it, in its
    // normal attribute.
    draw(cur, false);
    if (onLeave) onLeave(*this, cur);
    res.field = cur;
    if (quit) break;
    if (done) {
      res.command = entry::Done;
      break;
    }
    // Chosen after onLeave, so a field that it has just hidden or shown is already taken into
    // account.
    cur = next(cur, dir);
  }
  s_.setCursorVisible(wasVisible);
  win_.close();
  shown_ = false;
  return res;
}

}  // namespace kit
