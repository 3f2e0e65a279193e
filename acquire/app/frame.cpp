/*
 * Answers the questions of the commands and keeps their protocol. A number question first takes a
 * value waiting in calc; otherwise st.interactive decides between the prompt line and the next
 * token of the batch text, the choice text questions go to directly. Protocol lines, from Log or a
 * warning, pass through WriteProtocolLine into lines_, the window and the protocol file, the last
 * two only while open. lines_ outlives the window, so ShowMenu brings back what was written while
 * the menu was hidden.
 */
#include "acquire/app/frame.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "acquire/shared/colours.h"
#include "common/eingabe_text.h"
#include "common/format.h"

namespace acquire {

namespace {
constexpr kit::Rect kWindowRect{1, kProtocolTop, kit::kCols, kit::kRows};
// Rows 10..25 are 16, less two for the frame: 14 lines. DrawWindow relies on lines_ holding no
// more than the window's inner height.
constexpr size_t kWindowRows = kit::kRows - kProtocolTop - 1;

std::string NotANumber(const std::string& text) {
  return text.empty() ? std::string("Zahl fehlt") : "'" + text + "' ist keine Zahl";
}

// +1 or -1 for a text of digits (with blanks and a sign) that did not fit, else 0.
int OverflowSign(const std::string& text) {
  // "-5000000000" gives -1 and "5000000000" gives 1; "12x", a lone sign and blanks give 0.
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return 0;
  size_t i = a;
  const int sign = text[i] == '-' ? -1 : 1;
  if (text[i] == '-' || text[i] == '+') ++i;
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  return sign;
}

}  // namespace

std::string FormatExp12(double v) {
  // 4.096 becomes " 4.09600E+00"; a minus sign takes the place of the blank, so columns stay
  // aligned.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%12.5E", v);
  return buf;
}

Frame::Frame(kit::Session& s, common::SysFiles& fs)
    : s_(s), prompt_(s.screen, s.keys()), window_(s.screen, kWindowRect, colours::kProtocol, " Protokoll "), prt_(fs) {}

Frame::~Frame() = default;

// ---- argument access ---------------------------------------------------------------------

std::string Frame::AskText(std::string_view prompt, std::string_view def) {
  if (st.interactive) return prompt_.EditPromptLine(std::string(prompt) + ": ", def);
  return NextToken();
}

std::string Frame::AskWhole(std::string_view prompt, std::string_view def) {
  if (st.interactive) return prompt_.EditPromptLine(std::string(prompt) + ": ", def);
  return NextToken(true);
}

std::optional<int32_t> Frame::AskInteger(std::string_view prompt, std::string& text, std::string& error, int32_t lo,
                                         int32_t hi) {
  if (calc.pending) {
    // Used up even when refused below, so a stale value cannot answer a later question.
    calc.pending = false;
    text = common::Trim(common::FormatReal(calc.value, 0, 0));
    // The range is checked on the rounded double, before the conversion: with hi = 32767, 32767.4
    // passes and 32767.5 is refused. NaN needs its own test, since its comparisons are false.
    if (!std::isfinite(calc.value) || std::round(calc.value) < lo || std::round(calc.value) > hi) {
      error = kOutOfRange;
      return std::nullopt;
    }
    return static_cast<int32_t>(std::lround(calc.value));
  }
  if (st.interactive) {
    for (;;) {
      prompt_.ReadIntegerLine(std::string(prompt) + ": ", text);
      // A malformed or empty answer counts as 0, as the dialog always took it; a number too
      // large for 32 bits lies outside every range.
      const auto n = common::ParseInt32(text);
      // 2^40 with the sign of the text lies beyond every int32_t bound, so "5000000000" is asked
      // again rather than taken as 0.
      const int64_t v = n ? *n : OverflowSign(text) * (int64_t{1} << 40);
      if (v < lo) prompt_.PressEscLine("größer als " + std::to_string(lo) + "!");
      else if (v > hi) prompt_.PressEscLine("kleiner als " + std::to_string(hi) + "!");
      else return static_cast<int32_t>(v);
    }
  }
  text = NextToken();
  const auto n = common::ParseInt32(text);
  if (!n) {
    error = NotANumber(text);
    return std::nullopt;
  }
  if (*n < lo || *n > hi) {
    error = kOutOfRange;
    return std::nullopt;
  }
  return *n;
}

std::optional<float> Frame::AskReal(std::string_view prompt, std::string_view lowText, std::string_view highText,
                                    std::string& text, std::string& error) {
  if (calc.pending) {
    calc.pending = false;
    text = FormatExp12(calc.value);
    // Just below the largest float (about 3.4028e38), so the cast cannot overflow.
    if (!std::isfinite(calc.value) || std::fabs(calc.value) > 3.4e38) {
      error = kOutOfRange;
      return std::nullopt;
    }
    return static_cast<float>(calc.value);
  }
  if (st.interactive) return prompt_.ReadRealInRange(std::string(prompt) + ": ", lowText, highText, text);
  text = NextToken();
  const auto v = common::ParseReal(common::NormaliseReal(text));
  if (!v) {
    error = NotANumber(text);
    return std::nullopt;
  }
  const float low = common::ParseReal(lowText).value_or(0.0f), high = common::ParseReal(highText).value_or(0.0f);
  // The value is returned as well, so a caller has to look at error and not only at the optional.
  if (*v < low || *v > high) error = kOutOfRange;
  return *v;
}

// ---- protocol ----------------------------------------------------------------------------

void Frame::OpenWindow() {
  if (window_.open()) DrawWindow();
}

void Frame::DrawWindow() {
  if (!window_.isOpen()) return;
  window_.clear();
  const int rows = window_.innerHeight();
  // Lines sit at the bottom, where WriteProtocolLine adds new ones: with 14 rows and 3 lines the
  // first goes to row 12.
  int row = rows - static_cast<int>(lines_.size()) + 1;
  for (const std::string& l : lines_) window_.put(row++, 1, l);
}

void Frame::WriteProtocolLine(std::string_view line) {
  const std::string l = common::Cut(line, kProtocolLineWidth);
  lines_.push_back(l);
  if (lines_.size() > kWindowRows) lines_.pop_front();
  if (window_.isOpen()) {
    window_.scrollUp();
    window_.put(window_.innerHeight(), 1, l);
  }
  if (prt_.isOpen() && !prt_.AppendLine(l) && !prtWarned_) {
    // Set before the call below, which tries the same file again: otherwise a lasting write error
    // would recurse without end.
    prtWarned_ = true;  // one warning, not one per line
    WriteProtocolLine("[Fehler: Protokoll nicht geschrieben: " + prt_.error() + "]");
  }
}

void Frame::Log(const CommandOutcome& out) {
  const auto lines = ProtocolLines(st.cmdName, out.arg, out.error, out.status);
  // A command may log before it ends, as DosBefehl does with its argument; a later Log then
  // carries no name.
  st.cmdName.clear();
  for (const std::string& l : lines) WriteProtocolLine(l);
}

std::string Frame::DumpScreenToProtocol() {
  std::vector<std::string> rows;
  for (int r = 1; r <= kit::kRows; ++r) rows.push_back(screen().rowText(r));
  std::string error;
  // Goes to the file only, so the copy does not push the lines out of the window. Without an open
  // file nothing is written and no error is given.
  if (prt_.isOpen() && !prt_.AppendText(ScreenCopyText(st.cmdName, rows))) error = prt_.error();
  st.cmdName.clear();
  return error;
}

// ---- menu and full-screen displays -------------------------------------------------------

void Frame::SetMenuHooks(std::function<void()> hide, std::function<void()> show) {
  hideMenu_ = std::move(hide);
  showMenu_ = std::move(show);
}

void Frame::HideMenu() {
  // Calls do not nest: after two HideMenu one ShowMenu brings everything back.
  if (hidden_) return;
  hidden_ = true;
  if (hideMenu_) hideMenu_();
  window_.close();
  screen().textAttr = colours::kText;
  screen().clrScr();
}

void Frame::ShowMenu() {
  if (!hidden_) return;
  hidden_ = false;
  screen().textAttr = colours::kText;
  screen().clrScr();
  screen().setCursorVisible(false);
  // The reverse of HideMenu: the window first, then the menu.
  OpenWindow();
  if (showMenu_) showMenu_();
}

void Frame::PressAnyKey() {
  screen().write(kPressAnyKey);
  keys().readKey();
  screen().writeLine();
}

// ---- batch file --------------------------------------------------------------------------

bool Frame::OpenBatch(const std::string& name) {
  // Closed before the read, so after a failure no batch file is open and the former one does not
  // go on.
  CloseBatch();
  std::string text;
  if (common::ReadRegularFile(name, text) != common::ReadStatus::ok) return false;
  reader_ = TokenReader(std::move(text));
  batchOpen_ = true;
  batchName_ = name;
  return true;
}

void Frame::CloseBatch() {
  batchOpen_ = false;
  batchName_.clear();
  reader_ = TokenReader();
}

std::string Frame::NextToken(bool whole) {
  if (!batchOpen_) return {};
  std::string t = whole ? reader_.NextWhole() : reader_.Next();
  // Reported as soon as the token is read, so the warning stands before the line the command logs
  // afterwards.
  ReportStrayBrackets();
  return t;
}

void Frame::ReportStrayBrackets() {
  for (int line : reader_.TakeStrayBrackets())
    WriteProtocolLine("[Warnung: schließende Klammer ohne öffnende in Zeile " + std::to_string(line) + " von " +
                      batchName_ + "]");
}

}  // namespace acquire
