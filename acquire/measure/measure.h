// The measurement run: flashes at the set frequency, one sweep of the scaler per flash, after
// each sweep compression, background subtraction and the on-line evaluation, shown as a text
// page or a log plot; single keys change the display and the window, restart, pause or abort.
//
//   acquire::Measurement m({session, prompt, graph, hw, timer}, {soll, rec, layout, measState, falseTriggers});
//   if (!m.Start()) return 1;              // graphics failed: text, "RETURN", Enter
//   std::string why = m.MeasurementRun();  // command Messung; non-empty: the run did not start
//   m.HandleRunKey();                      // menu item MessView
//
// The gas-mixture unit joins through the hooks: showActuals (with ComputeMixture), the nitrogen
// flush of the lamp, and cellFilled (the simulated lab takes the record's concentrations).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "acquire/measure/evaluate.h"
#include "acquire/hw/hardware.h"
#include "acquire/shared/measstate.h"
#include "acquire/shared/sollwerte.h"
#include "acquire/hw/timer.h"
#include "common/decfile.h"
#include "common/eingabe.h"
#include "kit/graph/graph.h"
#include "kit/session.h"

namespace acquire {

inline constexpr int64_t kRestartPauseMs = 18000;
inline constexpr int kBellBeforeEnd = 5;  // sweeps before the end the bell rings
inline constexpr float kDecadesAtStart = 3.0f, kTMaxAtStart = 0.5f;  // the plot's axes: decades, seconds

// The plot's label of the end of the time axis: one decimal from 1 s on, below that three with
// the leading "0." replaced by two blanks (0.5 s gives "  500").
std::string TimeAxisLabel(float tMax);

struct MeasureDevices {
  kit::Session& s;
  common::PromptLine& prompt;
  kit::Graph& graph;
  Hardware& hw;
  Timer& timer;
};

// The program state a run works on.
struct MeasureState {
  const Sollwerte& soll;
  common::DecayRecord& rec;
  const common::ChannelLayout& layout;
  MeasState& measState;
  int16_t& falseTriggers;
};

struct MeasureHooks {
  std::function<void()> showActuals;   // full-screen actual values, ComputeMixture included
  std::function<void()> startN2Flush;  // lamp flush before the first flash
  std::function<void()> cellFilled;    // the record's conditions are what the cell holds now
};

class Measurement {
 public:
  Measurement(MeasureDevices d, MeasureState st);

  // Start-up of the unit: the graphics mode is tried once; on failure its error text, "RETURN"
  // and a wait for Enter, and false (the program ends). Sets the window and the axes.
  bool Start();

  // Command Messung. Returns why the run could not start (the card cannot do the dwell time
  // or the length; nothing changes then), empty otherwise.
  std::string MeasurementRun();
  void HandleRunKey();
  void ShowRunText();
  void PlotRun();
  void ReadSweep();  // the card's summed counts into the raw buffer
  void ProcessSweep();  // CompressSweeps and EvaluateDecay on the raw buffer

  MeasureHooks hooks;
  Evaluation ev;
  bool graphView = false, paused = false;
  float yDecades = kDecadesAtStart, tMax = kTMaxAtStart;

 private:
  // What a key of the run does, looked up by its character (RunKeys). view: the key works
  // after the run too; leavesPlot: the plot is left before the action.
  enum class KeyOutcome { None, Redraw, Stop };  // Stop: the key loop ends (the pause too)
  struct RunKeyAction {
    bool view, leavesPlot;
    KeyOutcome (Measurement::*act)();
  };
  static const std::map<uint8_t, RunKeyAction>& RunKeys();
  KeyOutcome ToggleDisplay();        // d (during the run with pictures: saves one)
  KeyOutcome ShowActualsUntilKey();  // i
  KeyOutcome AskTimeAxis();          // t
  KeyOutcome AskDecades();           // y
  KeyOutcome AskEvalFrom();          // a
  KeyOutcome AskEvalTo();            // e
  KeyOutcome TogglePause();          // p
  KeyOutcome RequestRestart();       // r
  KeyOutcome EndRunOrView();         // Esc
  void StartRun();
  // Without a display a run keeps its text page (the sweeps go on there); d saves a picture.
  void Show() {
    if (graphView && !(st_.measState == MeasState::Running && g_.savesPictures())) PlotRun();
    else ShowRunText();
  }
  void SavePictureOfTheRun();
  void LeavePlot();
  void Bell();
  bool ReadPositive(const char* prompt, float& v, const char* high);
  kit::Session& s_;
  common::PromptLine& prompt_;
  kit::Graph& g_;
  Hardware& hw_;
  Timer& timer_;
  MeasureState st_;
  std::array<uint32_t, common::kMaxRawChannels + 1> raw_{};
  std::string pictureLine_;  // names the picture d saved during this run
};

}  // namespace acquire
