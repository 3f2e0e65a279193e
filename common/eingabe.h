// Operator dialogues (eingabe) in two variants over the kit's screen and keyboard.
//
// Console variant (decayfit, multifit, decexport): questions at the cursor of the normal text
// screen, answers as whole lines.
//   common::ConsoleDialog d(session.screen, session.keys());
//   int16_t n = d.ReadInteger("decays per plot", 13);   // "decays per plot ? (13) "
//
// Prompt-line variant (acquire): every question on row 1 in attribute 14.
//   common::PromptLine p(session.screen, session.keys());
//   std::string t = "20";
//   float v = p.ReadRealInRange("Temperatur", "0", "100", t);   // t keeps the accepted answer
//
// Malformed answers are never an error to the caller: the readers ask again.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/keyboard.h"
#include "kit/screen.h"

namespace kit {
class Session;
}

namespace common {

// The dialogues' colours by role, as CGA attributes (background * 16 + foreground).
namespace colours {
inline constexpr uint8_t kConsolePrompt = 0x07;  // light grey: a question on the console
inline constexpr uint8_t kConsoleAnswer = 0x0F;  // white: the answer being typed
inline constexpr uint8_t kPromptLine = 0x0E;     // yellow: question and answer on the prompt line
}  // namespace colours

class ConsoleDialog {
 public:
  ConsoleDialog(kit::Screen& screen, kit::Keyboard& keys) : s_(screen), k_(keys) {}

  // question + "(J/n) " or "(j/N) " + "? "; an empty answer is the default, J/j/Y/y yes, N/n no.
  bool AskYesNo(std::string_view question, bool defaultYes);
  // The kit's yes/no field at the cursor in the text attribute, default no.
  bool YesNoField(std::string_view prompt);
  // message + " Press <Esc>" at the cursor; returns when Esc is pressed.
  void PressEsc(std::string_view message);
  // The line editor at the cursor, starting with def: Enter gives the text, Esc gives def.
  std::string EditLine(std::string_view prompt, std::string_view def);
  // The same for a file name: default and answer whole, up to kMaxName characters (a longer
  // one cannot be typed), never cut to the 80 characters of EditLine.
  static constexpr size_t kMaxName = 4096;
  std::string EditName(std::string_view prompt, std::string_view def);
  // prompt + " ? (" + def + ") "; empty answer: def; outside -32768..32767 counts as malformed.
  int16_t ReadInteger(std::string_view prompt, int16_t def);
  // The same with an accepted range: an answer outside lo..hi is refused like a malformed one.
  int16_t ReadInteger(std::string_view prompt, int16_t def, int16_t lo, int16_t hi);
  // prompt + " ? (" + def as FormatValueError + ") "; empty answer or one blank: def;
  // "3,5", ",5" and "-.5" are read as 3.5, 0.5 and -0.5.
  float ReadReal(std::string_view prompt, float def);

 private:
  std::string readAnswer(size_t maxLen);
  std::string edit(std::string_view prompt, std::string_view def, size_t maxLen, size_t maxText);
  kit::Screen& s_;
  kit::Keyboard& k_;
};

class PromptLine {
 public:
  static constexpr int kRow = 1;
  static constexpr uint8_t kPromptAttr = colours::kPromptLine, kTextAttr = colours::kPromptLine;

  PromptLine(kit::Screen& screen, kit::Keyboard& keys) : s_(screen), k_(keys) {}

  void ShowPromptLine(std::string_view text);
  void ClearPromptLine();
  // question + " ? [" + defaultKey + "]"; waits for Enter (the default key), J, N, Y, j, n or y.
  bool AskYesNoKey(std::string_view question, char defaultKey);
  // Empties the keyboard buffer, shows message + " <press ESC>" and waits for Esc.
  void PressEscLine(std::string_view message);
  // The line editor on the prompt line: Enter gives the edited text, Esc def unchanged.
  std::string EditPromptLine(std::string_view prompt, std::string_view def);
  // Edits text (cut to 20 characters) and converts it without a syntax check (malformed: 0).
  int32_t ReadIntegerLine(std::string_view prompt, std::string& text);
  // Edits text until it is a real within [lowText, highText]; text keeps the accepted answer.
  float ReadRealInRange(std::string_view prompt, std::string_view lowText, std::string_view highText,
                        std::string& text);
  // Reads one key into ch; returns the extended code when ch is 0, else 0.
  char ReadKeyCode(char& ch);
  // The kit's yes/no field on the prompt line in the window attribute, default no.
  bool YesNoField(std::string_view prompt);

 private:
  kit::Screen& s_;
  kit::Keyboard& k_;
};

// Exit hook of the dialogues: restores the normal cursor shape when the program ends.
void InstallEingabeExit(kit::Session& session);

}  // namespace common
