/*
 * Asks the operator for text, numbers and yes/no decisions and turns the keys typed into values.
 * Console calls write at the cursor, while the prompt-line questions built on ShowPromptLine or
 * EditPromptLine blank row 1 again once answered. Syntax and conversion sit in the eingabe_text
 * helpers, so the loops here only decide whether to ask again. Both classes hold plain references
 * to one screen and keyboard, which must outlive them.
 */
#include "common/eingabe.h"

#include <algorithm>
#include <cstdint>

#include "common/eingabe_text.h"
#include "common/format.h"
#include "kit/console.h"
#include "kit/prompts.h"
#include "kit/session.h"
#include "kit/window.h"

namespace common {

namespace {
constexpr size_t kMaxText = 80;
constexpr size_t kMaxBound = 20;
constexpr char kBell[] = "\a";
}  // namespace

// ---- console variant -------------------------------------------------------------------

std::string ConsoleDialog::readAnswer(size_t maxLen) { return kit::readLine(s_, k_, maxLen); }

bool ConsoleDialog::AskYesNo(std::string_view question, bool defaultYes) {
  s_.write(Cut(question, kMaxText));
  s_.write(defaultYes ? "(J/n) " : "(j/N) ");
  s_.write("? ");
  for (;;) {
    if (const auto yes = YesNoAnswer(readAnswer(20), defaultYes)) return *yes;
    s_.write(kBell);
    s_.write(" j oder n : ");
  }
}

bool ConsoleDialog::YesNoField(std::string_view prompt) {
  return kit::yesNoField(s_, k_, s_.whereY(), s_.whereX(), Cut(prompt, kMaxText), s_.textAttr, false);
}

void ConsoleDialog::PressEsc(std::string_view message) {
  kit::promptKey(s_, k_, s_.whereY(), s_.whereX(), Cut(message, kMaxText) + " Press <Esc>", s_.textAttr,
                 {kit::kEsc});
  s_.writeLine();
}

std::string ConsoleDialog::EditLine(std::string_view prompt, std::string_view def) {
  return edit(prompt, def, 111, kMaxText);
}

std::string ConsoleDialog::EditName(std::string_view prompt, std::string_view def) {
  return edit(prompt, def, kMaxName, kMaxName);
}

// def is cut before editing and the result again afterwards, so callers get at most maxText
// characters. EditLine lets the editor take 111 but keeps 80; EditName passes one limit for both.
std::string ConsoleDialog::edit(std::string_view prompt, std::string_view def, size_t maxLen, size_t maxText) {
  kit::LineEdit e;
  e.row = s_.whereY();
  e.col = s_.whereX();
  e.prompt = Cut(prompt, kMaxText);
  e.promptAttr = colours::kConsolePrompt;
  e.textAttr = colours::kConsoleAnswer;
  e.ctrlAttr = colours::kConsolePrompt;
  e.maxLen = maxLen;
  // The field takes the rest of the row except its last column: at column 5 with a 6-character
  // prompt on 80 columns, 80 - 5 - 6 = 69. A prompt reaching the edge would give zero or less,
  // hence the minimum of 1.
  e.width = std::max(1, kit::kCols - e.col - static_cast<int>(CharCount(e.prompt)));
  const kit::EditResult r = kit::editLine(s_, k_, e, Cut(def, maxText));
  s_.writeLine();
  return Cut(r.text, maxText);
}

int16_t ConsoleDialog::ReadInteger(std::string_view prompt, int16_t def) {
  return ReadInteger(prompt, def, INT16_MIN, INT16_MAX);
}

int16_t ConsoleDialog::ReadInteger(std::string_view prompt, int16_t def, int16_t lo, int16_t hi) {
  s_.write(Cut(prompt, kMaxText) + " ? (" + IntToText(def) + ") ");
  for (;;) {
    const std::string answer = readAnswer(20);
    // def is returned without a test against lo..hi, so the range holds for the result only if the
    // caller's def lies inside it.
    if (answer.empty()) return def;
    if (const auto n = ParseInt16(answer); n && *n >= lo && *n <= hi) return *n;
    s_.write(kBell);
    s_.write("Integer! ");
  }
}

float ConsoleDialog::ReadReal(std::string_view prompt, float def) {
  s_.write(Cut(prompt, kMaxText) + " ? (" + FormatValueError(def, 0) + ") ");
  for (;;) {
    const std::string answer = readAnswer(40);
    if (answer.empty() || answer == " ") return def;
    if (const auto v = ParseReal(NormaliseReal(answer))) return *v;
    s_.write(kBell);
    s_.write("Realzahl! ");
  }
}

// ---- prompt-line variant ---------------------------------------------------------------

void PromptLine::ClearPromptLine() { s_.fill({1, kRow, kit::kCols, kRow}, U' ', kPromptAttr); }

void PromptLine::ShowPromptLine(std::string_view text) {
  ClearPromptLine();
  s_.put(kRow, 1, Cut(text, kMaxText), kPromptAttr);
}

// Here 0 means "no answer yet", so defaultKey must not be 0, or Enter would never end the loop. A
// default other than J, j, Y or y counts as no.
bool PromptLine::AskYesNoKey(std::string_view question, char defaultKey) {
  ShowPromptLine(Cut(question, kMaxText) + " ? [" + defaultKey + "]");
  char answer = 0;
  while (answer == 0) {
    const kit::Key k = k_.readKey();
    if (k.extended()) continue;
    if (k.ch == 13) answer = defaultKey;
    else if (std::string_view("JNYjny").find(static_cast<char>(k.ch)) != std::string_view::npos)
      answer = static_cast<char>(k.ch);
  }
  ClearPromptLine();
  return answer == 'J' || answer == 'j' || answer == 'Y' || answer == 'y';
}

void PromptLine::PressEscLine(std::string_view message) {
  // Keys typed ahead are dropped first; otherwise an Esc already in the buffer could dismiss the
  // message before it is read.
  k_.flush();
  ShowPromptLine(Cut(message, kMaxText) + " <press ESC>");
  while (!(k_.readKey() == kit::kEsc)) {
  }
  ClearPromptLine();
}

std::string PromptLine::EditPromptLine(std::string_view prompt, std::string_view def) {
  kit::LineEdit e;
  e.row = kRow;
  e.col = 1;
  // The field needs at least one column, so the prompt stays shorter than the screen width.
  e.prompt = Cut(Cut(prompt, kMaxText), kit::kCols - 2);
  e.promptAttr = kPromptAttr;
  e.textAttr = kTextAttr;
  e.ctrlAttr = kTextAttr;
  e.maxLen = 125;
  e.width = kit::kCols - static_cast<int>(CharCount(e.prompt)) - 1;
  const kit::EditResult r = kit::editLine(s_, k_, e, Cut(def, kMaxText));
  ClearPromptLine();
  return Cut(r.text, kMaxText);
}

int32_t PromptLine::ReadIntegerLine(std::string_view prompt, std::string& text) {
  text = Cut(EditPromptLine(prompt, Cut(text, kMaxBound)), kMaxBound);
  return ParseInt32(text).value_or(0);
}

// A refused answer stays in text and is the starting value of the next edit. Esc returns that
// starting value, which is checked again, so Esc does not leave the loop while text is invalid.
// Both bounds are themselves accepted, and a bound that does not parse counts as 0.
float PromptLine::ReadRealInRange(std::string_view prompt, std::string_view lowText, std::string_view highText,
                                  std::string& text) {
  const std::string lowT = Cut(lowText, kMaxBound), highT = Cut(highText, kMaxBound);
  const float low = ParseReal(lowT).value_or(0.0f);
  const float high = ParseReal(highT).value_or(0.0f);
  for (;;) {
    text = NormaliseRangeReal(Cut(EditPromptLine(prompt, Cut(text, kMaxBound)), kMaxBound));
    const auto v = ParseReal(text);
    if (!v) {
      PressEscLine("Realzahl!");
    } else if (*v < low) {
      PressEscLine("größer als " + lowT + "!");
    } else if (*v > high) {
      PressEscLine("kleiner als " + highT + "!");
    } else {
      ClearPromptLine();
      return *v;
    }
  }
}

char PromptLine::ReadKeyCode(char& ch) {
  ch = k_.readChar();
  // An extended key arrives as 0 followed by its code, so the second read belongs to the same key
  // press: F1 gives 0, then 59.
  return ch == 0 ? k_.readChar() : 0;
}

bool PromptLine::YesNoField(std::string_view prompt) {
  return kit::yesNoField(s_, k_, s_.whereY(), s_.whereX(), Cut(prompt, kMaxText), kit::WindowAttrs{}.window, false);
}

void InstallEingabeExit(kit::Session& session) {
  kit::Screen& screen = session.screen;
  session.atExit([&screen] { screen.setCursorVisible(true); });
}

}  // namespace common
