// acquire as a program: start-up in its fixed order, the main loop that fetches a command from
// the menu or the batch file, executes it and logs it, and the exit handler.
//
//   acquire::App app(session, {"run.bat"});
//   app.lab.start = ...;            // the hardware unit, wired in main
//   return app.Run();
//
// The units of later steps (gas mixture, measurement) reach the frame through the slots of
// `units`; a command whose unit is missing logs "nicht verfügbar".
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "acquire/app/commandtable.h"
#include "acquire/app/frame.h"
#include "acquire/gas/gasmix.h"
#include "acquire/shared/measstate.h"
#include "acquire/app/resume.h"
#include "acquire/app/savefiles.h"
#include "acquire/app/settings.h"
#include "acquire/app/sollcalc.h"
#include "acquire/app/waits.h"
#include "common/decfile.h"
#include "kit/menu.h"
#include "kit/session.h"

namespace acquire {

inline constexpr int16_t kRawChannels = 4096;  // raw channels of the scaler
inline constexpr int8_t kBatchLevels = 10;
inline constexpr size_t kMaxFileName = 40;  // characters of a file name (batch files, levels)

// What the frame needs of the hardware unit.
struct LabSlots {
  std::function<bool()> start;             // 8255 question and calibr.dat; false: fatal, messages written
  std::function<float()> saturatorPressure;  // ReadActuals, then pSat in mbar
  std::function<void()> printCalibration;  // the calibration table on the screen
};

// What the frame needs of the units of later steps.
struct UnitSlots {
  std::function<bool()> startGasMixture;  // antoine.dat; false: fatal, message written
  std::function<void()> showActuals;     // full-screen actual values
  std::function<void()> showAntoine;     // Antoine constants on the screen
  std::function<void()> computeMixture;  // actual conditions into the decay record
  // Measurement unit: start-up (false: fatal, messages written), the run (fills the decay
  // record, measState and falseTriggers; returns why it could not start, empty when it ran, and
  // a run that could not start changes nothing) and the view of the last run.
  std::function<bool()> startMeasurement;
  std::function<std::string()> measurementRun;
  std::function<void()> messView;
};

class App {
 public:
  App(kit::Session& s, std::vector<std::string> args, common::SysFiles& fs = common::RealSysFiles());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  static std::string MissingParameterText();  // two lines

  int Run();  // the exit code

  LabSlots lab;
  UnitSlots units;
  // The gas-mixture unit on the hardware (EinstKonz, SollCalc, EinstTbad, N2off); none: those
  // commands log "nicht verfügbar". Its clock also times the waits.
  GasMixture* gas = nullptr;

  // State shared with the commands (public for the units and the tests).
  Sollwerte soll;
  common::DecayRecord rec;
  MeasState measState = MeasState::Nothing;
  int16_t falseTriggers = 0;
  bool overflowOpen = false;
  CalcState calcState;
  WaitState waits;
  // What a unit could not compute during the current command (the first such note): the
  // command's protocol line names it as its error unless the command has one of its own.
  void NoteUnit(const std::string& note) {
    if (note_.empty()) note_ = note;
  }
  Frame& frame() { return frame_; }
  common::DecWriter& dec() { return dec_; }
  const common::ChannelLayout& layout() const { return layout_; }  // the scaler's
  kit::Menu& menu() { return menu_; }

 private:
  // The command table's handlers reach the commands below.
  friend std::span<const Command> Commands();

  void StartFrame();
  void ReadOverflowState();
  void FetchCommand();
  // Runs the fetched command through the table and logs its outcome.
  void ExecuteCommand();
  void LogOutcome(CommandOutcome out);  // with the units' note as its error when it has none
  // The lab's clock (FPK_LAB_SPEED runs it faster): the hardware's and the batch file's waits
  // and what they time. Holds and stamps go by the user's (Frame::userClock).
  kit::Clock& labClock() { return gas != nullptr ? gas->clock() : frame_.userClock(); }
  MixtureContext mixture() { return {soll, rec, layout_.rawChannels}; }
  SettingsContext settings() { return {soll, rec, layout_.rawChannels}; }

  // The commands' handlers (the others are the settings', the waits' and the files' own).
  CommandOutcome SollTrohr();  // in the dialog with the vapour-pressure table
  CommandOutcome SollCalc();
  CommandOutcome EinstKonz();
  CommandOutcome EinstTbad();
  CommandOutcome Overflow();
  CommandOutcome WartWarte();
  CommandOutcome N2off();
  CommandOutcome ShowActuals(bool dump);
  CommandOutcome ShowTable(const std::function<void()>& show);
  CommandOutcome MeasureDecay();  // command Messung: one decay and its result line
  CommandOutcome MessView();
  CommandOutcome MessBrumm();
  CommandOutcome SaveMeas();
  // name: the batch file to call; empty: asked, unless a dialog is inserted (resumeLine set).
  CommandOutcome BatGosub(std::string name);
  CommandOutcome BatReturn();
  CommandOutcome BatKill();
  CommandOutcome BatChain();
  CommandOutcome StackDisplay();
  // The fetched command's unit is missing. In a batch file skip reads its arguments through
  // take, so that the file stays in step, and the protocol line shows them.
  using ArgumentSkipper = void (*)(const std::function<std::string()>& take);
  CommandOutcome NotAvailable(ArgumentSkipper skip = nullptr);

  void ShowVapourTable();
  void DecayNotSaved(CommandOutcome& out);  // after a failed SaveMeas
  // The batch stack: level names (empty: a dialog level; a suspended file: its .rst). The
  // helpers put their errors and results into the command's outcome.
  std::string& LevelName(int level);
  bool NameFits(const std::string& name, CommandOutcome& out);  // false: too long for a name
  bool CheckName(std::string& name, bool& dialog, CommandOutcome& out);  // false: refused ("???")
  void Push(std::string name, CommandOutcome& out);
  bool Suspend(CommandOutcome& out);  // the current file's remainder saved; false: not saved, nothing changes
  void Enter(const std::string& name, bool dialog, CommandOutcome& out);
  void Pop(CommandOutcome& out);
  void Chain(std::string name, CommandOutcome& out);
  void Kill(CommandOutcome& out);
  void InsertDialog(CommandOutcome& out);
  void ShowFiles(const std::string& fileItem);
  void SetOverflowItem();

  kit::Session& s_;
  std::vector<std::string> args_;
  std::vector<std::string> decMessages_;
  const common::ChannelLayout layout_ = common::ChannelLayoutFor(kRawChannels);
  common::DecWriter dec_;
  Frame frame_;
  kit::Menu menu_;
  RestFiles rest_;  // the .rst files of suspended levels
  OutputFiles files_;
  int16_t menuSelection_ = 0;
  bool unsaved_ = false;  // the last decay could not be saved on a batch level
  int lostDecays_ = 0;    // decays of batch levels measured over before they were saved
  std::array<std::string, kBatchLevels> levels_;
  std::string note_;  // NoteUnit's text during the current command
};

}  // namespace acquire
