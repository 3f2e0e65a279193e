// " pT-Klasse einlesen": a decay file, the selection window by numbers, every decay of the file
// inside the window into the curve memory, and the class summary; or the next-class shortcut,
// the run of consecutive decays after the current class, which goes on from the place of the
// class's last curve in the file (its mark). The menu and the batch mode run the same code;
// they differ only in the LoadDialog that answers the questions.
//
//   multifit::ClassLoader load(mem, dec, dialog);
//   load.writePtEnv = true;        // the menu writes fir_pT.env at every load
//   load.Run();                    // LoadPTClass
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/decfile.h"
#include "multifit/curves/curves.h"

namespace multifit {

class LoadDialog {
 public:
  virtual ~LoadDialog() = default;
  virtual bool AskYesNo(std::string_view question, bool defaultYes) = 0;
  virtual std::string EditLine(std::string_view prompt, std::string_view def) = 0;
  virtual float ReadReal(std::string_view prompt, float def) = 0;
  virtual int16_t ReadMr(std::string_view prompt, int16_t def) = 0;  // an answer in 0..999
  virtual void Write(std::string_view text) = 0;       // the screen
  virtual void ShowAndLog(std::string_view text) = 0;  // the screen, and the dump file when open
  virtual void Dump(std::string_view text) = 0;        // the dump file only, when open
  virtual bool KeyWaiting() = 0;
  virtual void DiscardKeys() = 0;
  // The overview of the open file (read to its end) with the rubber band, which sets
  // mem.selection; false when it cannot be shown (no graphics: the window is asked by numbers).
  virtual bool ShowOverview(CurveMemory& /*mem*/, common::DecReader& /*dec*/) { return false; }
  // fir_pT.env exists but cannot be read whole (why names the reason): said in a line, and
  // what it does not hold keeps the built-in values.
  virtual void PtEnvUnreadable(const std::string& why);
  // Why name cannot be the decay file (it is a file the program writes), or empty; such a name
  // is refused with this line and asked again.
  virtual std::string RefusedAsInput(const std::string& /*name*/) { return {}; }
  // A file the load must write could not be written: reported, the program ends.
  [[noreturn]] virtual void Fatal(const std::string& file, const std::string& error) = 0;
};

inline constexpr const char* kOverviewQuestion = "mit grafischer Übersicht aller Kurven im File ";
inline constexpr const char* kNextClassQuestion = "einfach nächste pT-Klasse einlesen";

enum class LoadOutcome : uint8_t {
  Loaded,       // a class is in memory (possibly cut short by a key)
  Empty,        // nothing inside the window (memory empty)
  Aborted,      // a key before the first curve (memory empty)
  NoFile,       // "File not found": memory as it was
  NoMoreCurves  // the shortcut found nothing after the class: memory as it was
};

class ClassLoader {
 public:
  // file: the decay file's name, the default of the question and set to the answer.
  ClassLoader(CurveMemory& mem, common::DecReader& dec, std::string& file, LoadDialog& ask)
      : mem_(mem), dec_(dec), file_(file), ask_(ask) {}

  bool writePtEnv = true;  // the batch mode reads fir_pT.env but leaves it alone

  LoadOutcome Run();        // the whole menu item
  LoadOutcome NextClass();  // the shortcut alone (also asked for by Run)

 private:
  void ReadPtEnv();
  bool Overview();  // true when the selection window was chosen on the overview
  float ReadPressure(std::string_view prompt, float def, const float* differentFrom);
  bool ReadIntoSlot0();  // the decay at the read position, with its mark
  void StartClass();
  LoadOutcome EndClass();

  CurveMemory& mem_;
  common::DecReader& dec_;
  std::string& file_;
  LoadDialog& ask_;
  // A full class (69 curves): the line that says what did not fit in.
  std::string fullLine_;
};

}  // namespace multifit
