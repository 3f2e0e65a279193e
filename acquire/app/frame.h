// The frame of acquire: the state of the command being run (name, batch level, dialog or file),
// argument access for dialog and batch file, the window "Protokoll" with the protocol file,
// the hidden/shown menu, and the batch file being read (one batch level above the dialog).
//
//   acquire::Frame f(session);
//   CommandOutcome out;
//   if (auto v = f.AskReal("Zelldruck [mbar]", "0", "2000", out.arg, out.error)) pZelle = *v;
//   f.Log(out);
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "acquire/commands/batchreader.h"
#include "acquire/commands/commands.h"
#include "acquire/commands/protocol.h"
#include "common/eingabe.h"
#include "common/sysfile.h"
#include "kit/session.h"
#include "kit/window.h"

namespace acquire {

struct FrameState {
  uint8_t cmdCode = 0;
  std::string cmdName;     // indent of the batch level + keyword; cleared once a line shows it
  std::string resumeLine;  // put before the rest of an interrupted batch file
  bool interactive = true;  // commands come from the menu
  int8_t batchLevel = 1;
};

// A computed value waiting to answer the next number question.
struct PendingValue {
  double value = 0;
  bool pending = false;
};

inline constexpr int kProtocolTop = 10;  // the window "Protokoll": rows 10..25

class Frame {
 public:
  explicit Frame(kit::Session& s, common::SysFiles& fs = common::RealSysFiles());
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  FrameState st;
  PendingValue calc;

  kit::Session& session() { return s_; }
  kit::Screen& screen() { return s_.screen; }
  kit::Keyboard& keys() { return s_.keys(); }
  // The clock of the person at the screen: the holds that keep a screen or a command's output
  // in sight, and the time stamps. The batch file's waits run on the lab's (App::labClock).
  kit::Clock& userClock() { return s_.clock(); }
  common::PromptLine& prompt() { return prompt_; }

  // Argument access. Dialog: the prompt line; batch: the next token, which becomes text.
  std::string AskText(std::string_view prompt, std::string_view def);
  // As AskText, but a batch token comes whole however long (kMaxToken cuts it otherwise): for
  // names of files and commands, which are refused when too long rather than cut into others.
  std::string AskWhole(std::string_view prompt, std::string_view def);
  // An integer within lo..hi, its text in text. The dialog asks again until the answer lies
  // within (a malformed answer counts as 0); in a batch file a token that is not a number or
  // lies outside sets error and gives nothing.
  std::optional<int32_t> AskInteger(std::string_view prompt, std::string& text, std::string& error,
                                    int32_t lo = -32768, int32_t hi = 32767);
  // A real. The dialog asks again until it lies within the bounds; in a batch file a value
  // outside sets error to kOutOfRange and is given all the same, a token that is not a number
  // sets error and gives nothing.
  std::optional<float> AskReal(std::string_view prompt, std::string_view lowText, std::string_view highText,
                               std::string& text, std::string& error);
  // The error of an argument refused (the caller keeps the old value).
  static constexpr const char* kOutOfRange = "parameter out of range";

  // The window "Protokoll" and the protocol file.
  void OpenWindow();
  void WriteProtocolLine(std::string_view line);
  // The protocol lines of the current command's name and out; the lines after them have no name.
  void Log(const CommandOutcome& out);
  // The screen into the protocol file under the command's name; the error of a failed write.
  std::string DumpScreenToProtocol();
  ProtocolFile& protocolFile() { return prt_; }
  const std::deque<std::string>& windowLines() const { return lines_; }

  // Full-screen displays: the menu and the window leave the screen and come back.
  void SetMenuHooks(std::function<void()> hide, std::function<void()> show);
  void HideMenu();
  void ShowMenu();
  void PressAnyKey();  // ">>>Press any key to continue!<<<" and one key

  // The batch file being read (level 2 over the dialog).
  bool OpenBatch(const std::string& name);  // false when it cannot be read
  void CloseBatch();
  // Empty at the end of the file; also when no file is open. whole: uncut (TokenReader::NextWhole).
  std::string NextToken(bool whole = false);
  bool batchEnded() const { return !batchOpen_ || reader_.ended(); }
  const std::string& batchName() const { return batchName_; }
  // The unread text of the batch file from the read position on.
  std::string_view batchRest() const { return batchOpen_ ? reader_.Rest() : std::string_view(); }

 private:
  void DrawWindow();
  void ReportStrayBrackets();
  kit::Session& s_;
  common::PromptLine prompt_;
  kit::Window window_;
  std::deque<std::string> lines_;  // what the window shows, oldest first
  ProtocolFile prt_;
  bool prtWarned_ = false;
  std::function<void()> hideMenu_, showMenu_;
  bool hidden_ = false;
  TokenReader reader_;
  bool batchOpen_ = false;
  std::string batchName_;
};

inline constexpr const char* kPressAnyKey = ">>>Press any key to continue!<<<";
// How long a table or a command's output stays in sight on a batch level, where no key is awaited.
inline constexpr int64_t kBatchHoldMs = 3600;

// "4.096E+00" style in 12 characters: sign or blank, mantissa with 5 decimals, exponent.
std::string FormatExp12(double v);

}  // namespace acquire
