#include "acquire/app/app.h"

#include <cmath>
#include <utility>

#include "acquire/shared/colours.h"
#include "acquire/commands/commands.h"
#include "acquire/gas/gasshow.h"
#include "acquire/app/menus.h"
#include "acquire/app/resume.h"
#include "common/eingabe_text.h"
#include "common/format.h"
#include "kit/utf8.h"

namespace acquire {

namespace {
using common::Trim;
constexpr const char* kNotAvailable = "nicht verfügbar";
constexpr const char* kMissing1 = "Als Kommandozeilen-Parameter muß ein Batch-File angeben werden";
constexpr const char* kMissing2 = "(das dann sofort abgearbeitet wird). Programm wird abgebrochen!";
constexpr int64_t kActualsRefreshMs = 6000;   // the actual values are read anew this often until a key
constexpr int64_t kAbortedRunHoldMs = 7992;  // on a batch level, the note after a run ended by Esc

// The overflow of the saturators by the saturator pressure in mbar: it counts as open strictly
// between kOverflowOpenLow and kOverflowOpenHigh; an open one is asked to be closed only from
// kCloseLow to kCloseHigh (outside, it is taken as closed); it is opened at kOpenLow..kOpenHigh,
// otherwise the pressure is to be matched first.
constexpr float kOverflowOpenLow = 970, kOverflowOpenHigh = 1060;
constexpr float kCloseLow = 980, kCloseHigh = 1040;
constexpr float kOpenLow = 1020, kOpenHigh = 1200;
bool OverflowOpenAt(float pSat) { return pSat > kOverflowOpenLow && pSat < kOverflowOpenHigh; }

// The batch arguments of SollCalc: "s" and its three answers, or "i".
void SkipSollCalcArguments(const std::function<std::string()>& take) {
  if (const std::string t = take(); !t.empty() && (t[0] == 's' || t[0] == 'S'))
    for (int i = 0; i < 3; ++i) take();
}

// The batch arguments of EinstTbad: pairs of cell temperature and threshold, ended by a 0.
void SkipTbadProgramme(const std::function<std::string()>& take) {
  for (int guard = 0; guard < 1000; ++guard) {
    if (common::ParseReal(take()).value_or(0.0f) == 0.0f) break;
    take();
  }
}

// Why a batch file cannot be opened: "NAME nicht gefunden" when there is none.
std::string CannotOpen(const std::string& name) {
  std::string why;
  if (common::ProbeRegularFile(name, &why) == common::ReadStatus::missing) return name + " nicht gefunden";
  return name + ": " + why;
}
}  // namespace

App::App(kit::Session& s, std::vector<std::string> args, common::SysFiles& fs)
    : s_(s),
      args_(std::move(args)),
      dec_([this](common::DecMsg, std::string_view line) { decMessages_.emplace_back(line); }, fs),
      frame_(s, fs),
      menu_(s.screen, s.keys()),
      rest_(fs),
      files_{dec_, rec, measState, kRawChannels, decMessages_, [this](const std::string& f) { ShowFiles(f); }, fs, {}} {}

App::~App() = default;

std::string App::MissingParameterText() { return std::string(kMissing1) + "\n" + kMissing2 + "\n"; }

int App::Run() {
  kit::Screen& screen = s_.screen;
  if (args_.empty()) {
    for (const char* line : {kMissing1, kMissing2}) screen.writeLine(line);
    return 2;  // nothing was done: a bad command line
  }
  // The units, in their order: console input, decay file, hardware, measurement, gas
  // mixture, batch files; then the frame and the overflow state.
  common::InstallEingabeExit(s_);
  if (lab.start && !lab.start()) return 1;  // the hardware unit has written why
  // Measurement unit: the graphics tried once.
  if (units.startMeasurement && !units.startMeasurement()) return 1;
  // Gas-mixture unit: antoine.dat.
  if (units.startGasMixture && !units.startGasMixture()) return 1;
  frame_.st.batchLevel = 1;
  frame_.st.interactive = true;
  StartFrame();
  ReadOverflowState();

  FrameState& st = frame_.st;
  st.cmdName = Keyword(cmd::SaveOpen);
  st.cmdCode = cmd::SaveOpen;
  ExecuteCommand();
  frame_.Log(CommandOutcome::Status("keine Compilerschalter "));
  st.cmdName = Keyword(cmd::BatGosub);
  st.cmdCode = cmd::BatGosub;
  LogOutcome(BatGosub(args_[0]));

  do {
    FetchCommand();
    ExecuteCommand();
  } while (st.cmdCode != cmd::Ende);
  const int lost = lostDecays_ + (unsaved_ && measState == MeasState::Complete ? 1 : 0);
  if (lost > 0) s_.reportError(std::to_string(lost) + (lost == 1 ? " Decay" : " Decays") + " einer Messreihe nicht gespeichert");
  return frame_.protocolFile().failed() || lost > 0 ? 1 : 0;
}

void App::DecayNotSaved(CommandOutcome& out) {
  FrameState& st = frame_.st;
  // Where no protocol takes the line, standard error has it after the end.
  const ProtocolFile& prt = frame_.protocolFile();
  if (!prt.isOpen() || prt.failed()) s_.reportError("SaveMeas: " + out.error);
  if (st.interactive) return;  // the operator sees it
  // A series that goes on would measure into nothing: the batch file stops here, and after the
  // dialog it tries this decay again before its next command.
  unsaved_ = true;
  s_.screen.write("\a");
  st.resumeLine = Keyword(cmd::SaveMeas);
  InsertDialog(out);
}

void App::StartFrame() {
  kit::Screen& screen = s_.screen;
  s_.keys().flush();
  screen.textAttr = colours::kText;
  screen.clrScr();
  frame_.OpenWindow();
  BuildMenu(menu_, [this](int code) { return ItemText(*this, code); });
  SetOverflowItem();
  frame_.SetMenuHooks(
      [this] {
        menuSelection_ = menu_.selectedCode();
        menu_.hide();
      },
      [this] {
        menu_.select(menuSelection_ != 0 ? menuSelection_ : cmd::MenuSollwerte, false);
        menu_.redraw();
      });
  menu_.select(cmd::MenuSollwerte, false);
  menu_.redraw();
  screen.setCursorVisible(false);
  s_.atExit([this] {
    menu_.hide();
    s_.screen.setCursorVisible(true);
    frame_.protocolFile().Close();
    dec_.Close();
  });
}

void App::ReadOverflowState() {
  if (lab.saturatorPressure) {
    const float p = lab.saturatorPressure();
    overflowOpen = OverflowOpenAt(p);
  }
  SetOverflowItem();
}

void App::SetOverflowItem() { menu_.setItemText(cmd::Ueberlauf, overflowOpen ? "Überlauf" : "Überl_zu"); }

void App::ShowFiles(const std::string& fileItem) {
  if (!fileItem.empty()) menu_.setItemText(cmd::SaveOpen, fileItem);
  menu_.setItemText(cmd::SaveMeas, SaveItemText(rec));
}

// ---- fetching and executing ----------------------------------------------------------------

void App::FetchCommand() {
  FrameState& st = frame_.st;
  kit::Keyboard& keys = s_.keys();
  const Command* command = nullptr;
  while (command == nullptr) {
    if (!st.interactive && keys.keyPressed()) {
      if (keys.readKey() == kit::kEsc) {
        command = FindCommand(cmd::BatGosub);
        st.resumeLine = "[ESC]";
        break;
      }
      continue;  // other keys are dropped
    }
    if (st.interactive) {
      keys.flush();
      command = FindCommand(menu_.choose());  // the main-menu entries are none
      continue;
    }
    // Read whole: a word or ":" line longer than a token is no keyword, and no cut of it is
    // looked up (nor its tail taken for the next command).
    const std::string token = frame_.NextToken(true);
    const bool fits = kit::utf8Length(token) <= kMaxToken;
    if (token.empty() && frame_.batchEnded()) command = FindCommand(cmd::BatReturn);
    else if (fits) command = LookupKeyword(token);
    if (command == nullptr)
      frame_.Log(CommandOutcome::Error("'" + common::Cut(token, kMaxToken) + (fits ? "" : "...") + "'?? (NoCmd)"));
  }
  st.cmdCode = command->code;
  st.cmdName = common::Cut(std::string(3 * static_cast<size_t>(st.batchLevel - 1), ' ') + std::string(command->keyword), kArgumentWidth);
}

void App::ExecuteCommand() {
  const Command* command = FindCommand(frame_.st.cmdCode);
  LogOutcome(command != nullptr ? command->run(*this) : CommandOutcome{});
}

void App::LogOutcome(CommandOutcome out) {
  if (out.error.empty()) out.error = note_;
  note_.clear();
  frame_.Log(out);
}

// ---- batch commands: the stack of batch levels ---------------------------------------------

CommandOutcome App::BatGosub(std::string name) {
  FrameState& st = frame_.st;
  if (name.empty() && st.resumeLine.empty()) name = frame_.AskWhole("Gosub, gib Namen eines Batchfiles an", "");
  CommandOutcome out{.arg = AsToken(name)};  // the protocol line reads back as this name
  if (NameFits(name, out)) Push(name, out);
  return out;
}

CommandOutcome App::BatReturn() {
  frame_.st.cmdName.clear();
  CommandOutcome out;
  Pop(out);
  return out;
}

CommandOutcome App::BatKill() {
  CommandOutcome out;
  if (frame_.st.interactive && frame_.st.batchLevel > 2) Kill(out);
  return out;
}

CommandOutcome App::BatChain() {
  const std::string name = frame_.AskWhole("Chain, gib Namen eines Batchfiles an", "");
  CommandOutcome out{.arg = AsToken(name)};
  if (NameFits(name, out)) Chain(name, out);
  return out;
}

bool App::NameFits(const std::string& name, CommandOutcome& out) {
  // Looked up as given: a longer name is refused, never cut and looked up under another one.
  if (kit::utf8Length(name) <= kMaxFileName) return true;
  out.error = "Name länger als " + std::to_string(kMaxFileName) + " Zeichen";
  frame_.st.resumeLine.clear();
  return false;
}

std::string& App::LevelName(int level) { return levels_[static_cast<size_t>(level - 1)]; }

bool App::CheckName(std::string& name, bool& dialog, CommandOutcome& out) {
  if (frame_.st.interactive) {
    if (name.empty() || !common::FileExists(name)) {
      out.status = "???";
      return false;
    }
    dialog = false;
    return true;
  }
  dialog = name.empty();
  if (!dialog && !common::FileExists(name)) {
    out.error = CannotOpen(name);
    name.clear();
    dialog = true;  // a dialog level is inserted instead
  }
  return true;
}

void App::Push(std::string name, CommandOutcome& out) {
  FrameState& st = frame_.st;
  if (st.batchLevel >= kBatchLevels) {
    out.error = "Stacküberlauf, alter Job wird fortgeführt";
    st.resumeLine.clear();
    return;
  }
  if (st.interactive && st.batchLevel >= 7) {
    out.status = "Warnung: nur noch 3 Batch-Ebenen frei! Empfehlung: Aufräumen mit BatKill";
    frame_.Log(std::exchange(out, {}));
  }
  const bool fromBatch = !st.interactive;
  bool dialog = false;
  if (!CheckName(name, dialog, out)) return;
  if (fromBatch && !Suspend(out)) return;  // the file goes on
  st.resumeLine.clear();
  frame_.CloseBatch();
  ++st.batchLevel;
  Enter(name, dialog, out);
}

bool App::Suspend(CommandOutcome& out) {
  FrameState& st = frame_.st;
  // The remainder of the current file under a name no lower level and no other run uses.
  std::vector<std::string> taken(levels_.begin(), levels_.begin() + (st.batchLevel - 1));
  const std::string file = LevelName(st.batchLevel);
  std::string why;
  const std::string rst = rest_.Save(st.batchLevel, file, st.resumeLine, frame_.batchRest(), taken, &why);
  if (rst.empty()) {
    st.resumeLine.clear();
    out.error = common::Cut("Rest von " + file + " nicht gesichert, kein Wechsel: " + why, kProtocolLineWidth);
    return false;
  }
  if (rst != RstName(file)) frame_.WriteProtocolLine("[Rest von " + file + " in " + rst + "]");
  LevelName(st.batchLevel) = rst;
  return true;
}

void App::Enter(const std::string& name, bool dialog, CommandOutcome& out) {
  FrameState& st = frame_.st;
  LevelName(st.batchLevel) = dialog ? std::string() : name;
  st.interactive = dialog;
  if (!dialog && !frame_.OpenBatch(name)) {
    out.error = CannotOpen(name);
    LevelName(st.batchLevel).clear();
    st.interactive = true;
  }
}

void App::Pop(CommandOutcome& out) {
  FrameState& st = frame_.st;
  while (st.batchLevel > 1) {
    frame_.CloseBatch();
    rest_.Drop(st.batchLevel);
    LevelName(st.batchLevel).clear();
    --st.batchLevel;
    const std::string& name = LevelName(st.batchLevel);
    st.interactive = name.empty();
    if (st.interactive || frame_.OpenBatch(name)) return;
    out.error = CannotOpen(name);  // the next lower level is tried
  }
  st.interactive = true;
}

void App::Chain(std::string name, CommandOutcome& out) {
  FrameState& st = frame_.st;
  if (st.batchLevel == 1) {
    out.error = "chain im Basisdialog (SP=1)";
    return;
  }
  if (!st.interactive && !name.empty() && !common::FileExists(name)) {
    // A missing file: a dialog is inserted over the file, which resumes after it.
    out.error = CannotOpen(name);
    Push("", out);
    return;
  }
  bool dialog = false;
  if (!CheckName(name, dialog, out)) return;
  frame_.CloseBatch();
  rest_.Drop(st.batchLevel);  // a rest file it was reading is done with
  // Two dialog levels never lie on each other.
  if (dialog && LevelName(st.batchLevel - 1).empty()) {
    LevelName(st.batchLevel).clear();
    --st.batchLevel;
  }
  Enter(name, dialog, out);
  if (!st.interactive) {
    st.cmdName.clear();
    out.arg.clear();
  }
}

void App::Kill(CommandOutcome& out) {
  FrameState& st = frame_.st;
  LevelName(st.batchLevel).clear();
  --st.batchLevel;
  const std::string name = LevelName(st.batchLevel);
  if (!rest_.Remove(st.batchLevel, name)) out.error = name + " gab's schon nicht mehr";
  else out.status = name + " gelöscht";
  if (LevelName(st.batchLevel - 1).empty()) {
    LevelName(st.batchLevel).clear();
    --st.batchLevel;
  }
  LevelName(st.batchLevel).clear();
  st.interactive = true;
}

void App::InsertDialog(CommandOutcome& out) {
  // From a running batch file only: the file resumes with resumeLine after the dialog.
  if (!frame_.st.interactive) Push("", out);
}

CommandOutcome App::StackDisplay() {
  kit::Screen& screen = s_.screen;
  frame_.HideMenu();
  screen.gotoXY(1, kit::kRows);
  screen.write("*** aktueller Stack ***");
  for (int level = 1; level <= frame_.st.batchLevel; ++level) {
    const std::string& name = LevelName(level);
    std::string line = common::FormatReal(level, 3, 0) + ". " + (name.empty() ? std::string("Dialog ***") : name);
    if (level == frame_.st.batchLevel) line += "  <--- aktueller Job";
    screen.writeLine();
    screen.write(line);
  }
  screen.writeLine();
  frame_.PressAnyKey();
  frame_.ShowMenu();
  frame_.st.cmdName.clear();
  return {};
}

// ---- the commands ---------------------------------------------------------------------------

CommandOutcome App::NotAvailable(ArgumentSkipper skip) {
  CommandOutcome out{.error = kNotAvailable};
  if (skip == nullptr || frame_.st.interactive) return out;
  skip([&] {
    std::string t = frame_.NextToken();
    out.arg += (out.arg.empty() ? "" : " ") + t;
    return t;
  });
  out.arg = common::Cut(out.arg, kArgumentWidth);
  return out;
}

CommandOutcome App::SollTrohr() {
  CommandOutcome out = SetLineTemperature(frame_, settings());
  if (frame_.st.interactive) ShowVapourTable();
  return out;
}

CommandOutcome App::SollCalc() {
  if (gas == nullptr) return NotAvailable(SkipSollCalcArguments);
  return RunSollCalc(frame_, calcState, *gas, mixture(), labClock());
}

CommandOutcome App::EinstTbad() {
  if (gas == nullptr) return NotAvailable(SkipTbadProgramme);
  return acquire::EinstTbad(frame_, waits, *gas, mixture(), labClock());
}

CommandOutcome App::WartWarte() {
  return acquire::WartWarte(frame_, waits, labClock(), [this](CommandOutcome& out) { InsertDialog(out); });
}

CommandOutcome App::N2off() {
  if (gas == nullptr) return NotAvailable();
  gas->StopN2Flush();
  return {};
}

CommandOutcome App::SaveMeas() {
  CommandOutcome out = acquire::SaveMeas(frame_, files_);
  if (out.error.empty()) unsaved_ = false;
  else DecayNotSaved(out);
  return out;
}

CommandOutcome App::MessView() {
  if (!units.messView) return NotAvailable();
  frame_.HideMenu();
  units.messView();
  frame_.ShowMenu();
  return {};
}

CommandOutcome App::MessBrumm() {
  // Measures nothing; its result text is empty.
  frame_.HideMenu();
  frame_.ShowMenu();
  return {};
}

CommandOutcome App::Overflow() {
  if (!lab.saturatorPressure) return NotAvailable();
  common::PromptLine& p = frame_.prompt();
  float pSat = lab.saturatorPressure();
  if (overflowOpen) {
    if (pSat < kCloseLow || pSat > kCloseHigh) overflowOpen = false;
    else if (p.AskYesNoKey("schließe Überlauf jetzt! (der Über-Fluß sollte klein sein)", 'j')) overflowOpen = false;
  }
  if (!overflowOpen) {
    p.PressEscLine(pSat < kOpenLow || pSat > kOpenHigh ? "erst Druck angleichen, dann:" : "öffne Überlauf, dann:");
    pSat = lab.saturatorPressure();
    overflowOpen = OverflowOpenAt(pSat);
  }
  SetOverflowItem();
  return CommandOutcome::Status(overflowOpen ? "Überlauf auf" : "Überlauf zu");
}

CommandOutcome App::EinstKonz() {
  if (gas == nullptr) return NotAvailable();
  frame_.Log(CommandOutcome::Status("ab " + TimeStamp(frame_.userClock().localTime())));
  CommandOutcome out;
  if (soll.sollSumFlow == 0) out.error = "Konzen nicht einstellbar, da sumflow=0";
  else out.error = gas->SetMixture(mixture(), overflowOpen, calcState.increment);
  calcState.increment = false;
  // Enter then shows the actual values.
  if (frame_.st.interactive && out.error.empty()) menu_.select(cmd::IstWerte, false);
  return out;
}

void App::ShowVapourTable() {
  if (gas == nullptr) return;
  frame_.HideMenu();
  for (const std::string& l : VapourTableLines(gas->antoineOHq(), gas->antoineReakt(), rec)) s_.screen.writeLine(l);
  frame_.PressAnyKey();
  frame_.ShowMenu();
}

CommandOutcome App::ShowActuals(bool dump) {
  if (!units.showActuals) return NotAvailable();
  CommandOutcome out;
  frame_.HideMenu();
  if (frame_.st.interactive) {
    kit::Keyboard& keys = s_.keys();
    do {
      units.showActuals();
      s_.screen.write("<any key>");
    } while (!keys.waitKey(kActualsRefreshMs));
    keys.flush();
  } else {
    units.showActuals();
  }
  if (dump) out.error = frame_.DumpScreenToProtocol();
  else frame_.st.cmdName.clear();
  frame_.ShowMenu();
  return out;
}

CommandOutcome App::ShowTable(const std::function<void()>& show) {
  if (!show) return NotAvailable();
  frame_.HideMenu();
  show();
  CommandOutcome out{.error = frame_.DumpScreenToProtocol()};
  if (frame_.st.interactive) frame_.PressAnyKey();
  else frame_.userClock().sleepMs(kBatchHoldMs);
  frame_.ShowMenu();
  return out;
}

CommandOutcome App::MeasureDecay() {
  FrameState& st = frame_.st;
  if (!units.measurementRun) return NotAvailable();
  frame_.HideMenu();
  const std::string refused = units.measurementRun();
  frame_.ShowMenu();
  if (!refused.empty()) return CommandOutcome::Error(refused);  // nothing was measured, nothing changed
  if (unsaved_) ++lostDecays_;  // the decay a failed SaveMeas left is measured over
  unsaved_ = false;
  if (units.computeMixture) units.computeMixture();
  const float start = std::isfinite(rec.startTime) ? rec.startTime : 0.0f;
  std::string result = common::FormatDecayId(rec.diskNr, rec.mrNr) + " ab " + Trim(common::FormatReal(start, 0, 3)) +
                       ", " + std::to_string(rec.sweeps) + "(" + std::to_string(soll.sollSweeps) + "), " +
                       std::to_string(falseTriggers) + "Ft";
  result += measState == MeasState::FalseTriggers ? ", wg Fehltrigger"
             : measState == MeasState::Aborted     ? ", vH"
                                                   : ", ok";
  if (measState == MeasState::Aborted && !st.interactive) {
    // A second Esc during the pause is seen by the next fetch and inserts the dialog.
    frame_.prompt().PressEscLine("weiter: 1x,  dialog einfügen: 2x ");
    frame_.userClock().sleepMs(kAbortedRunHoldMs);
  }
  if ((measState == MeasState::FalseTriggers || measState == MeasState::Aborted) && rec.sweeps < 3) {
    measState = MeasState::Nothing;  // nothing worth saving
    return CommandOutcome::Error(result);
  }
  if (measState == MeasState::FalseTriggers || measState == MeasState::Aborted) measState = MeasState::Complete;
  return CommandOutcome::Status(result);
}

}  // namespace acquire
