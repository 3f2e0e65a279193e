#include "multifit/app/app.h"


#include "common/fitsession.h"
#include "common/format.h"
#include "common/plotprompts.h"
#include "kit/console.h"
#include "kit/entry.h"
#include "kit/helpers.h"
#include "kit/stop.h"
#include "multifit/app/colours.h"
#include "multifit/app/curvewindow.h"
#include "multifit/core/loadclass.h"
#include "multifit/app/overview.h"
#include "multifit/core/techplot.h"

namespace multifit {

namespace {

// The load's questions on the console of the menu program.
class ConsoleLoadDialog : public LoadDialog {
 public:
  ConsoleLoadDialog(kit::Session& s, common::ConsoleDialog& d, Core& core, kit::Graph& g)
      : s_(s), d_(d), core_(core), g_(g) {}
  bool ShowOverview(CurveMemory& mem, common::DecReader& dec) override {
    // Without a display the bounds stand on the text screen's last row while the window moves.
    auto bounds = [this](const std::string& line) {
      std::string row = line;
      row.resize(kit::kCols, ' ');
      s_.screen.put(kit::kRows, 1, row, colours::kBoundsLine);
    };
    if (RunOverview(g_, s_.keys(), dec, mem, bounds)) return true;
    s_.screen.writeLine(g_.errorText());
    return false;
  }
  bool AskYesNo(std::string_view q, bool defYes) override { return d_.AskYesNo(q, defYes); }
  std::string EditLine(std::string_view p, std::string_view def) override { return d_.EditName(p, def); }
  std::string RefusedAsInput(const std::string& name) override { return core_.RefusedAsInput(name); }
  float ReadReal(std::string_view p, float def) override { return d_.ReadReal(p, def); }
  int16_t ReadMr(std::string_view p, int16_t def) override { return d_.ReadInteger(p, def, 0, common::kMaxId); }
  void Write(std::string_view t) override { s_.screen.write(t); }
  void ShowAndLog(std::string_view t) override { core_.ShowAndLog(t); }
  void Dump(std::string_view t) override { core_.Dump(t); }
  bool KeyWaiting() override { return s_.keys().keyPressed(); }
  void DiscardKeys() override {
    // The key that stopped the load (a script's <Poll> key too), then whatever was typed ahead.
    if (s_.keys().keyPressed()) s_.keys().readKey();
    s_.keys().flush();
  }
  [[noreturn]] void Fatal(const std::string& file, const std::string& error) override { throw FileError(file, error); }

 private:
  kit::Session& s_;
  common::ConsoleDialog& d_;
  Core& core_;
  kit::Graph& g_;
};

// The questions of " Techplot-File erzeugen" on the console.
class ConsoleTechplotDialog : public TechplotDialog {
 public:
  ConsoleTechplotDialog(kit::Screen& s, common::ConsoleDialog& d, Core& core) : s_(s), d_(d), core_(core) {}
  std::string EditLine(std::string_view p, std::string_view def) override { return d_.EditName(p, def); }
  float ReadReal(std::string_view p, float def) override { return d_.ReadReal(p, def); }
  void Write(std::string_view t) override { s_.write(t); }
  std::string RefusedAsOutput(const std::string& name) override { return core_.RefusedAsOutput(name); }
  void Dump(std::string_view t) override { core_.Dump(t); }

 private:
  kit::Screen& s_;
  common::ConsoleDialog& d_;
  Core& core_;
};

}  // namespace

// The keys the plots wait for.
class App::PlotKeys : public PlotInput {
 public:
  explicit PlotKeys(kit::Session& s) : s_(s) {}
  kit::Key ReadKey() override { return s_.keys().readKey(); }
  void WaitLine() override { kit::readLine(s_.screen, s_.keys()); }

 private:
  kit::Session& s_;
};

App::App(kit::Session& s, kit::Graph& g, FitDriver& driver, kit::Sound* sound)
    : s_(s),
      g_(g),
      hooks_(std::make_unique<common::KeyToneHooks>(s.keys(), sound)),
      plotKeys_(std::make_unique<PlotKeys>(s)),
      dlg_(s.screen, s.keys()),
      core_(driver),
      plot_(g, core_.dec.layout(), core_.env.display, *plotKeys_) {
  core_.hooks = hooks_.get();
  core_.plot = &plot_;
  core_.screen = [this](std::string_view t) { s_.screen.write(t); };
  core_.pressEsc = [this](std::string_view m) { dlg_.PressEsc(m); };
  core_.timeOfDay = [this] { return kit::timePicture(s_.clock().localTime(), "HH:mm:ss"); };
}

App::~App() = default;

void App::Line(const std::string& text) { s_.screen.writeLine(text); }

void App::Fatal(const std::string& file, const std::string& error) { common::RunErrorExit(s_, file, error); }

int App::Run() {
  try {
    StartUp();
    MenuLoop();
  } catch (const FileError& e) {
    Fatal(e.file, e.error);
  }
  // The end steps run here on the normal way out, so that a file they cannot write gives the
  // exit code; after a fatal error the exit handler runs them. Ctrl+C or a signal at their
  // questions still ends the run with the signal's code.
  if (!EndSteps()) return 2;
  return kit::stopSignal() != 0 ? kit::stopExitCode() : 0;
}

void App::StartUp() {
  // Graphics: a failed start is reported once; the program runs on without plots, and the pick
  // lists keep their own keys.
  if (g_.enterGraphics()) {
    g_.leaveGraphics();
  } else {
    graphicsOk_ = false;
    core_.plot = nullptr;  // the fits run without their display
    dlg_.PressEsc(g_.errorText());
  }
  if (graphicsOk_) {
    // Keys of the pick lists: no control-letter moves; Ctrl+Return, Ctrl-Left, Ctrl-Right, F1.
    for (uint8_t c : {'R', 'S', 'C', 'E', 'W', 'X'})
      pickKeys_.set(kit::charKey(static_cast<uint8_t>(c - '@')), kit::pick::None);
    BindListCommands(pickKeys_);
  }
  // The dump file is closed last (also after a failed graphics start: what the run logged
  // must reach the disk).
  s_.atExit([this] {
    try {
      core_.CloseDumpFile();
    } catch (const FileError& e) {
      s_.reportError(common::RunErrorText(e.file, e.error));
    }
  });
  // Files.
  Line("nützliche Files im aktuellen Directory:");
  Line(" fir_Fnam.env  und   *.pkt ");
  Line();
  ReadEnvironment();
  OpenDump();
  core_.OpenResultFiles();
  ReadStartPoint();
  // Flag sets: the eFit set from its defaults, the read flags are the kFit set; ug mode.
  core_.ps.fitMode = kModeUg;
  core_.ps.active = kEFitDefaultFlags;
  // The end of the program.
  s_.atExit([this] {
    if (!endDone_) EndSteps();
  });
  BuildStartScreen();
}

bool App::EndSteps() {
  endDone_ = true;
  try {
    g_.leaveGraphics();
    core_.CloseResultFiles();
    try {
      WriteStartPoint();
    } catch (const kit::ScriptExhausted&) {
      // A run whose key script is used up still gets its settings file.
    } catch (const kit::StopRequested&) {
      // So does a run stopped by a signal whose question went unanswered.
    }
    WriteEnvironment();
    return true;
  } catch (const FileError& e) {
    common::ReportRunError(s_, e.file, e.error);
    return false;
  }
}

void App::ReadEnvironment() {
  EnvSettings e;
  std::string text, why;
  const common::ReadStatus st = common::ReadRegularFile(kEnvName, text, &why, kEnvMaxBytes);
  if (st == common::ReadStatus::ok) why = ParseEnv(text, e);
  if (st != common::ReadStatus::missing && !why.empty())
    Line(std::string(kEnvName) + " nicht lesbar (" + why + "), sonst Defaults");
  core_.env = e;
}

void App::WriteEnvironment() {
  std::string err;
  if (!common::WriteFileAtomic(kEnvName, FormatEnv(core_.env), &err)) throw FileError(kEnvName, err);
}

std::string App::AskOutputName(std::string_view prompt, const std::string& def) {
  for (;;) {
    std::string name = dlg_.EditName(prompt, def);
    const std::string refused = core_.RefusedAsOutput(name);
    if (refused.empty()) return name;
    Line(refused);
  }
}

void App::OpenDump() {
  const std::string name = AskOutputName("gib Namen von DumpFile ein: ", core_.ProposedDumpName());
  kit::DateTime now = s_.clock().localTime();
  core_.OpenDumpFile(name, now.day, now.month, now.year);
}

void App::ReadStartPoint() {
  core_.env.startPointName = dlg_.EditName("Startpunkt lesen aus ", core_.env.startPointName);
  StartPoint p;
  std::string text, why;
  const common::ReadStatus st = common::ReadRegularFile(core_.env.startPointName, text, &why, kStartPointMaxBytes);
  if (st == common::ReadStatus::missing) {
    Line("File not found  ==> Defaults erzeugt");
  } else {
    if (st == common::ReadStatus::ok) why = ParseStartPoint(text, p);
    if (!why.empty()) Line(core_.env.startPointName + " nicht lesbar (" + why + "), sonst Defaults");
  }
  core_.ApplyStartPoint(p);
}

void App::WriteStartPoint() {
  // A file that cannot be written (read-only, another's, a missing folder) is said, and the
  // question comes again: another name, or no.
  while (dlg_.AskYesNo("Startpunkt-File schreiben ", false)) {
    core_.env.startPointName = AskOutputName("Filename ", core_.env.startPointName);
    std::string err;
    if (common::WriteFileAtomic(core_.env.startPointName, FormatStartPoint(core_.CurrentStartPoint()), &err)) return;
    Line(FileError(core_.env.startPointName, err).what());
  }
}

std::string App::ItemText(int16_t item) const {
  if (!ItemAvailable(item)) return " ";
  switch (item) {
    case 1: return " pT-Klasse einlesen";
    case 2: return " Speicher: " + common::IntToText(core_.mem.curveCount) + " Kurven";
    case 3: return " Grafik zeigen";
    case 4: return " Startwerte setzen";
    case 5: return " eFit-Freigaben verändern";
    case 6: return " ug-Fit's";
    case 7: return " eFkts-Fit's";
    case 8: return " k-Fit";
    case 9: return " customize fitlauf";
    case 10: return " customize graphics";
    case 11: return " Techplot-File erzeugen";
    case 12: return " Startwerte-File einlesen";
    default: return " Exit";
  }
}

bool App::ItemAvailable(int16_t item) const {
  if (item == 1 || item == kMenuItems) return true;
  return item > 1 && item < kMenuItems && core_.mem.curveCount >= 1;
}

void App::MenuLoop() {
  kit::PickList menu(s_.screen, s_.keys(), {3, 3, 33, 18}, kit::ColorSet{});
  menu.itemCount = kMenuItems;
  menu.keys = pickKeys_;
  menu.text = [this](int16_t i) { return ItemText(i); };
  menu.look = [this](int16_t i) { return ItemAvailable(i) ? kit::ItemLook::Normal : kit::ItemLook::Unselectable; };
  for (;;) {
    if (core_.mem.curveCount == 0) menuChoice_ = 1;
    kit::PickResult r = menu.run(menuChoice_);
    if (r.status == kit::PickStatus::NoRoom) {
      dlg_.PressEsc("pickWindow: nicht genug Platz für Bildpuffer");
      return;
    }
    // Ctrl+Return, Ctrl-Left, Ctrl-Right and F1 carry out the highlighted item as Return does.
    const bool carry = r.command == kit::pick::Select || IsListCommand(r.command);
    if (!carry || r.choice == kMenuItems) {
      menuChoice_ = kMenuItems;
      return;
    }
    menuChoice_ = r.choice;
    Carry(r.choice);
  }
}

void App::Carry(int16_t item) {
  Core& c = core_;
  switch (item) {
    case 1: {
      ConsoleLoadDialog ask(s_, dlg_, c, g_);
      ClassLoader load(c.mem, c.dec, c.env.decReadName, ask);
      LoadOutcome o = load.Run();
      if (o != LoadOutcome::NoFile && o != LoadOutcome::NoMoreCurves) c.ps.kFitValid = false;
      menuChoice_ = 2;
      break;
    }
    case 2: CurveListItem(); menuChoice_ = c.mem.curveCount >= 1 ? 4 : 1; break;
    case 3: ShowPlot(); menuChoice_ = 4; break;
    case 4: c.ps.ToKFit(); StartValues(); menuChoice_ = 8; break;
    case 5: c.ps.LeaveKFit(); StartValues(); menuChoice_ = 7; break;
    case 6:
      // The correction lines stay on the screen until a key is pressed.
      if (c.UgFitItem() != FitOutcome::Refused) s_.keys().readKey();
      menuChoice_ = 2;
      break;
    case 7:
      c.EFitItem();
      Line("Return");
      kit::readLine(s_.screen, s_.keys());
      menuChoice_ = 2;
      break;
    case 8: {
      // A result whose parameters are not determined is offered for discarding like a failed one.
      const FitOutcome o = c.KFitItem();
      if (dlg_.AskYesNo("Ergebnis verwerfen", !c.ps.kFitValid || o == FitOutcome::Undetermined)) c.DiscardKFit();
      menuChoice_ = 7;
      break;
    }
    case 9: CustomizeFitlauf(); menuChoice_ = 4; break;
    case 10: CustomizeGraphics(); menuChoice_ = 3; break;
    case 11: TechplotItem(); menuChoice_ = 13; break;
    case 12: ReadStartPoint(); menuChoice_ = 4; break;
    default: break;
  }
}

void App::CurveListItem() {
  ConsoleListDialog ask(s_.screen, s_.keys(), [this](std::string_view t) { core_.Dump(t); });
  CurveList list(core_.mem, core_.dec.layout(), listWindow_, ask);
  if (!RunCurveWindow(s_.screen, s_.keys(), pickKeys_, list)) {
    dlg_.PressEsc("pickWindow: nicht genug Platz für Bildpuffer");
    throw kit::ProgramExit{0};
  }
}

void App::ShowPlot() {
  if (!plot_.DrawAllCurves(core_.mem, core_.ps.params.data())) {
    Line(g_.errorText());
    return;
  }
  plot_.ClosePlot(core_.mem, core_.ps);
}

void App::TechplotItem() {
  ConsoleTechplotDialog ask(s_.screen, dlg_, core_);
  try {
    TechplotWriter(core_.mem, core_.dec.layout(), core_.ps, ask).Run(techplotBase_);
  } catch (const FileError& e) {
    // Files that can be made again from the class in memory: a message, and the menu goes on.
    Line("Techplot-Files nicht geschrieben: " + std::string(e.what()));
  }
}

void App::CustomizeFitlauf() {
  fitcore::FitSettings& f = core_.driver.settings;
  // A start of 0 would make every step the covariance step (the fit never moves, the run never
  // ends); below 0 the first step would already count as a bad start.
  for (float def = f.startLambda > 0 ? f.startLambda : 0.001f;;) {
    const float lambda = dlg_.ReadReal("Start mit lambda=", def);
    if (lambda > 0) {
      f.startLambda = lambda;
      break;
    }
    s_.screen.write("\agrößer als 0!\r\n");
  }
  Line("Abbruch-Kriterium: 'deltaChi2<limit'");
  f.limit = dlg_.ReadReal("limit", f.limit);
}

void App::CustomizeGraphics() {
  common::ConsolePlotPrompts ask(s_.screen, dlg_);
  plotcore::GrafikAnpassen(ask, core_.env.display);
}

}  // namespace multifit
