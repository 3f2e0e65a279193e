// The decayfit program: start-up, the eight-item main menu and its actions, the end steps.
//
//   kit::Session& s = ...; kit::Graph g(...);
//   decayfit::App app(s, g);
//   int code = app.Run();   // returns after Exit or Esc; the session's exit handlers write the files
#pragma once
#include <memory>
#include <string>

#include "common/decfile.h"
#include "common/eingabe.h"
#include "common/sysfile.h"
#include "decayfit/files/display.h"
#include "decayfit/core/fitcontext.h"
#include "decayfit/plot/plot.h"
#include "kit/graph/graph.h"
#include "kit/graph/sound.h"
#include "kit/session.h"

namespace kit {
class EntryScreen;
}

namespace decayfit {

class App {
 public:
  // sound: the tones at the end of a fit run; none when null.
  App(kit::Session& s, kit::Graph& g, kit::Sound* sound = nullptr);
  ~App();
  int Run();

  // Menu items 1..8 and their texts (public for tests of the menu).
  std::string ItemText(int16_t item) const;
  bool ItemAvailable(int16_t item) const;

 private:
  void StartUp();
  void WriteEnv();
  void OpenFiles();
  void NextDecay();
  void FitRun();
  void GrafikAnpassen();
  void TechplotAusgabe();
  void SaveResult();
  void Comment();

  // Fit run pieces.
  bool EditStartValues();  // false: left with Esc
  void BuildStartScreen();
  void ShowPlot(bool withFit);
  std::string PlotTitle() const;  // the decay in the caption of saved pictures
  void WaitForEnter();

  // Files.
  void Prot(const std::string& text);  // to the protocol when it is open
  void Append(const std::string& file, const std::string& text);
  void ReportError(const std::string& file, const std::string& error);
  [[noreturn]] void Fatal(const std::string& file, const std::string& error);  // reports, ends the program
  void ScreenLine(const std::string& text = {});

  kit::Session& s_;
  kit::Graph& g_;
  kit::Sound* sound_;
  common::ConsoleDialog dlg_;
  common::DecReader in_;    // the decay file read
  common::DecWriter out_;   // the background-corrected decays, if any
  std::string readName_;    // the names as last asked (kept in fit_fnam.env)
  std::string writeName_;
  common::DecayRecord rec_;
  FitContext fc_;
  FitPlot plot_;
  std::unique_ptr<kit::EntryScreen> startScreen_;

  std::string protName_ = ".eft";
  common::OutFile prot_;
  bool protOpen_ = false;
  int16_t lastMr_ = 0;
  std::string comment_;
  int16_t menuPos_ = 1;
  bool graphicsOk_ = true;
  DisplayConsts display_;
  std::string techplotPath_, techplotPrefix_;
};

}  // namespace decayfit
