// The multifit program: start-up, the thirteen-item main menu and its actions, the start-value
// screen and the end steps. The fits themselves come from the FitDriver it is given.
//
//   kit::Session& s = ...; kit::Graph g(...);
//   multifit::App app(s, g, driver);
//   int code = app.Run();   // after Exit or Esc; the session's exit handlers end the run
#pragma once
#include <memory>
#include <string>

#include "common/eingabe.h"
#include "common/fitsession.h"
#include "kit/graph/graph.h"
#include "kit/graph/sound.h"
#include "kit/picklist.h"
#include "kit/session.h"
#include "multifit/core/core.h"
#include "multifit/core/curvelist.h"
#include "multifit/app/multiplot.h"
#include "multifit/curves/fitdriver.h"

namespace kit {
class EntryScreen;
}

namespace multifit {

inline constexpr int16_t kMenuItems = 13;

class App {
 public:
  // sound: the tones of the fits; none when null.
  App(kit::Session& s, kit::Graph& g, FitDriver& driver, kit::Sound* sound = nullptr);
  ~App();
  int Run();

  std::string ItemText(int16_t item) const;
  bool ItemAvailable(int16_t item) const;
  Core& core() { return core_; }

 private:
  void StartUp();
  bool EndSteps();  // false when a file could not be written
  void MenuLoop();
  void Carry(int16_t item);

  // Files.
  void ReadEnvironment();
  void WriteEnvironment();
  void OpenDump();
  void ReadStartPoint();
  void WriteStartPoint();
  // A name for a file the program writes: asked again while it is the decay file or another output.
  std::string AskOutputName(std::string_view prompt, const std::string& def);

  // Items.
  void LoadPTClass();
  void StartValues();  // the start-value screen in the active flag set
  void BuildStartScreen();
  void CurveListItem();
  void ShowPlot();
  void TechplotItem();
  void CustomizeFitlauf();
  void CustomizeGraphics();

  void Line(const std::string& text = {});
  [[noreturn]] void Fatal(const std::string& file, const std::string& error);

  class PlotKeys;
  kit::Session& s_;
  kit::Graph& g_;
  std::unique_ptr<common::KeyToneHooks> hooks_;
  std::unique_ptr<PlotKeys> plotKeys_;
  common::ConsoleDialog dlg_;
  Core core_;
  MultiPlot plot_;
  kit::PickKeys pickKeys_;
  std::unique_ptr<kit::EntryScreen> startScreen_;
  int16_t menuChoice_ = 1;
  bool graphicsOk_ = true;
  bool endDone_ = false;
  std::string techplotBase_;  // Techplot path and name without extension, for the run
  FitWindowDefaults listWindow_;  // default fit window of the curve list
};

}  // namespace multifit
