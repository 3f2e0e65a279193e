#include "acquire/app/app.h"

#include <cmath>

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
  // Measurement unit: the scaler's channel layout, the graphics tried once.
  dec_.rawChannels = kRawChannels;
  dec_.ComputeChannelLayout();
  if (units.startMeasurement && !units.startMeasurement()) return 1;
  // Gas-mixture unit: antoine.dat.
  if (units.startGasMixture && !units.startGasMixture()) return 1;
  frame_.st.batchLevel = 1;
  frame_.st.interactive = true;
  StartFrame();
  ReadOverflowState();

  FrameState& st = frame_.st;
  st.cmdName = "SaveOpen";
  st.cmdCode = cmd::SaveOpen;
  ExecuteCommand();
  frame_.LogCommand();
  st.statusMsg = "keine Compilerschalter ";
  frame_.LogCommand();
  st.cmdName = "BatGosub";
  st.cmdCode = cmd::BatGosub;
  st.cmdArg = args_[0];
  BatchDispatch();
  frame_.LogCommand();

  do {
    FetchCommand();
    if (!BatchDispatch()) ExecuteCommand();
    frame_.LogCommand();
  } while (st.cmdCode != cmd::Ende);
  const int lost = lostDecays_ + (unsaved_ && measState == MeasState::Complete ? 1 : 0);
  if (lost > 0) s_.reportError(std::to_string(lost) + (lost == 1 ? " Decay" : " Decays") + " einer Messreihe nicht gespeichert");
  return frame_.protocolFile().failed() || lost > 0 ? 1 : 0;
}

void App::DecayNotSaved() {
  FrameState& st = frame_.st;
  // Where no protocol takes the line, standard error has it after the end.
  const ProtocolFile& prt = frame_.protocolFile();
  if (!prt.isOpen() || prt.failed()) s_.reportError("SaveMeas: " + st.errMsg);
  if (st.interactive) return;  // the operator sees it
  // A series that goes on would measure into nothing: the batch file stops here, and after the
  // dialog it tries this decay again before its next command.
  unsaved_ = true;
  s_.screen.write("\a");
  st.resumeLine = "SaveMeas";
  InsertDialog();
}

void App::StartFrame() {
  kit::Screen& screen = s_.screen;
  s_.keys().flush();
  screen.textAttr = colours::kText;
  screen.clrScr();
  frame_.OpenWindow();
  BuildMenu(menu_, [this](int code) { return SettingsItemText(code, settings(), frame_.calc); });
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
    dec_.CloseDecWrite();
  });
}

void App::ReadOverflowState() {
  if (lab.saturatorPressure) {
    const float p = lab.saturatorPressure();
    overflowOpen = p > 970 && p < 1060;
  }
  SetOverflowItem();
}

void App::SetOverflowItem() { menu_.setItemText(cmd::Ueberlauf, overflowOpen ? "Überlauf" : "Überl_zu"); }

void App::ShowFiles(const std::string& fileItem) {
  if (!fileItem.empty()) menu_.setItemText(cmd::SaveOpen, fileItem);
  menu_.setItemText(cmd::SaveMeas, SaveItemText(rec));
}

// ---- fetching ------------------------------------------------------------------------------

void App::FetchCommand() {
  FrameState& st = frame_.st;
  kit::Keyboard& keys = s_.keys();
  st.cmdCode = 0;
  while (st.cmdCode == 0) {
    if (!st.interactive && keys.keyPressed()) {
      if (keys.readKey() == kit::kEsc) {
        st.cmdCode = cmd::BatGosub;
        st.cmdArg.clear();
        st.resumeLine = "[ESC]";
        break;
      }
      continue;  // other keys are dropped
    }
    if (st.interactive) {
      keys.flush();
      const int16_t c = menu_.choose();
      if (c >= 1 && c <= cmd::kCount) st.cmdCode = static_cast<uint8_t>(c);
      continue;
    }
    // Read whole: a word or ":" line longer than a token is no keyword, and no cut of it is
    // looked up (nor its tail taken for the next command).
    const std::string token = frame_.NextToken(true);
    const bool fits = kit::utf8Length(token) <= kMaxToken;
    if (token.empty() && frame_.batchEnded()) {
      st.cmdCode = cmd::BatReturn;
    } else if (const uint8_t code = fits ? LookupKeyword(token) : 0) {
      st.cmdCode = code;
    } else {
      st.errMsg = "'" + common::Cut(token, kMaxToken) + (fits ? "" : "...") + "'?? (NoCmd)";
      frame_.LogCommand();
    }
  }
  st.cmdName = common::Cut(std::string(3 * static_cast<size_t>(st.batchLevel - 1), ' ') +
                               std::string(Keyword(st.cmdCode)), 40);
}

// ---- batch commands: the stack of batch levels ---------------------------------------------

bool App::BatchDispatch() {
  FrameState& st = frame_.st;
  switch (st.cmdCode) {
    case cmd::BatGosub:
      if (st.cmdArg.empty() && st.resumeLine.empty())
        st.cmdArg = frame_.AskWhole("Gosub, gib Namen eines Batchfiles an", "");
      {
        const std::string name = st.cmdArg;
        st.cmdArg = AsToken(name);  // the protocol line reads back as this name
        if (NameFits(name)) Push(name);
      }
      return true;
    case cmd::BatReturn:
      st.cmdName.clear();
      Pop();
      return true;
    case cmd::BatKill:
      if (st.interactive && st.batchLevel > 2) Kill();
      return true;
    case cmd::BatChain:
    {
      const std::string name = frame_.AskWhole("Chain, gib Namen eines Batchfiles an", "");
      st.cmdArg = AsToken(name);
      if (NameFits(name)) Chain(name);
      return true;
    }
    case cmd::BatMsg:
      st.statusMsg = frame_.AskText("text?", "");
      return true;
    case cmd::BatStack:
      StackDisplay();
      return true;
    default:
      return false;
  }
}

bool App::NameFits(const std::string& name) {
  // Looked up as given: a longer name is refused, never cut and looked up under another one.
  if (kit::utf8Length(name) <= kMaxFileName) return true;
  frame_.st.errMsg = "Name länger als " + std::to_string(kMaxFileName) + " Zeichen";
  frame_.st.resumeLine.clear();
  return false;
}

std::string& App::LevelName(int level) { return levels_[static_cast<size_t>(level - 1)]; }

bool App::CheckName(std::string& name, bool& dialog) {
  FrameState& st = frame_.st;
  if (st.interactive) {
    if (name.empty() || !common::FileExists(name)) {
      st.statusMsg = "???";
      return false;
    }
    dialog = false;
    return true;
  }
  dialog = name.empty();
  if (!dialog && !common::FileExists(name)) {
    st.errMsg = CannotOpen(name);
    name.clear();
    dialog = true;  // a dialog level is inserted instead
  }
  return true;
}

void App::Push(std::string name) {
  FrameState& st = frame_.st;
  if (st.batchLevel >= kBatchLevels) {
    st.errMsg = "Stacküberlauf, alter Job wird fortgeführt";
    st.resumeLine.clear();
    return;
  }
  if (st.interactive && st.batchLevel >= 7) {
    st.statusMsg = "Warnung: nur noch 3 Batch-Ebenen frei! Empfehlung: Aufräumen mit BatKill";
    frame_.LogCommand();
  }
  const bool fromBatch = !st.interactive;
  bool dialog = false;
  if (!CheckName(name, dialog)) return;
  if (fromBatch && !Suspend()) return;  // the file goes on
  st.resumeLine.clear();
  frame_.CloseBatch();
  ++st.batchLevel;
  Enter(name, dialog);
}

bool App::Suspend() {
  FrameState& st = frame_.st;
  // The remainder of the current file under a name no lower level and no other run uses.
  std::vector<std::string> taken(levels_.begin(), levels_.begin() + (st.batchLevel - 1));
  const std::string file = LevelName(st.batchLevel);
  std::string why;
  const std::string rst = rest_.Save(st.batchLevel, file, st.resumeLine, frame_.batchRest(), taken, &why);
  if (rst.empty()) {
    st.resumeLine.clear();
    st.errMsg = common::Cut("Rest von " + file + " nicht gesichert, kein Wechsel: " + why, 80);
    return false;
  }
  if (rst != RstName(file)) frame_.WriteProtocolLine("[Rest von " + file + " in " + rst + "]");
  LevelName(st.batchLevel) = rst;
  return true;
}

void App::Enter(const std::string& name, bool dialog) {
  FrameState& st = frame_.st;
  LevelName(st.batchLevel) = dialog ? std::string() : name;
  st.interactive = dialog;
  if (!dialog && !frame_.OpenBatch(name)) {
    st.errMsg = CannotOpen(name);
    LevelName(st.batchLevel).clear();
    st.interactive = true;
  }
}

void App::Pop() {
  FrameState& st = frame_.st;
  while (st.batchLevel > 1) {
    frame_.CloseBatch();
    rest_.Drop(st.batchLevel);
    LevelName(st.batchLevel).clear();
    --st.batchLevel;
    const std::string& name = LevelName(st.batchLevel);
    st.interactive = name.empty();
    if (st.interactive || frame_.OpenBatch(name)) return;
    st.errMsg = CannotOpen(name);  // the next lower level is tried
  }
  st.interactive = true;
}

void App::Chain(std::string name) {
  FrameState& st = frame_.st;
  if (st.batchLevel == 1) {
    st.errMsg = "chain im Basisdialog (SP=1)";
    return;
  }
  if (!st.interactive && !name.empty() && !common::FileExists(name)) {
    // A missing file: a dialog is inserted over the file, which resumes after it.
    st.errMsg = CannotOpen(name);
    Push("");
    return;
  }
  bool dialog = false;
  if (!CheckName(name, dialog)) return;
  frame_.CloseBatch();
  rest_.Drop(st.batchLevel);  // a rest file it was reading is done with
  // Two dialog levels never lie on each other.
  if (dialog && LevelName(st.batchLevel - 1).empty()) {
    LevelName(st.batchLevel).clear();
    --st.batchLevel;
  }
  Enter(name, dialog);
  if (!st.interactive) {
    st.cmdName.clear();
    st.cmdArg.clear();
  }
}

void App::Kill() {
  FrameState& st = frame_.st;
  LevelName(st.batchLevel).clear();
  --st.batchLevel;
  const std::string name = LevelName(st.batchLevel);
  if (!rest_.Remove(st.batchLevel, name)) st.errMsg = name + " gab's schon nicht mehr";
  else st.statusMsg = name + " gelöscht";
  if (LevelName(st.batchLevel - 1).empty()) {
    LevelName(st.batchLevel).clear();
    --st.batchLevel;
  }
  LevelName(st.batchLevel).clear();
  st.interactive = true;
}

void App::InsertDialog() {
  // From a running batch file only: the file resumes with resumeLine after the dialog.
  if (!frame_.st.interactive) Push("");
}

void App::StackDisplay() {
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
}

// ---- the commands ---------------------------------------------------------------------------

void App::SkipArguments(uint8_t code) {
  FrameState& st = frame_.st;
  if (st.interactive) return;
  std::vector<std::string> args;
  auto take = [&] {
    args.push_back(frame_.NextToken());
    return args.back();
  };
  switch (code) {
    case cmd::SollCalc:
      if (const std::string t = take(); !t.empty() && (t[0] == 's' || t[0] == 'S'))
        for (int i = 0; i < 3; ++i) take();
      break;
    case cmd::EinstTbad:
      // Pairs of cell temperature and threshold, ended by a 0.
      for (int guard = 0; guard < 1000; ++guard) {
        const std::string t = take();
        if (common::ParseReal(t).value_or(0.0f) == 0.0f) break;
        take();
      }
      break;
    case cmd::WartDauer:
      take();
      break;
    default:
      break;
  }
  for (const std::string& a : args) st.cmdArg += (st.cmdArg.empty() ? "" : " ") + a;
  st.cmdArg = common::Cut(st.cmdArg, 40);
}

void App::NotAvailable(uint8_t code) {
  SkipArguments(code);
  frame_.st.errMsg = kNotAvailable;
}

void App::ExecuteCommand() {
  FrameState& st = frame_.st;
  const uint8_t code = st.cmdCode;
  switch (code) {
    case cmd::Inert:
    case cmd::OHq:
    case cmd::Reakt:
    case cmd::Scav:
    case cmd::Reakt3:
    case cmd::SollSumflow:
    case cmd::SollcOHq:
    case cmd::SollcReakt:
    case cmd::SollcScav:
    case cmd::SollcReakt3:
    case cmd::SollSweeps:
    case cmd::SollblFrequ:
    case cmd::SollBlEnergie:
    case cmd::SolltEnd:
    case cmd::SollTzelle:
    case cmd::SollpZelle:
    case cmd::SollTrohr:
      RunSettingsCommand(code, frame_, settings());
      if (code == cmd::SollTrohr && st.interactive) ShowVapourTable();
      break;
    case cmd::SollCalc:
      if (gas != nullptr) RunSollCalc(frame_, calcState, *gas, mixture(), labClock());
      else NotAvailable(code);
      break;
    case cmd::EinstKonz:
      EinstKonz();
      break;
    case cmd::EinstTbad:
      if (gas != nullptr) acquire::EinstTbad(frame_, waits, *gas, mixture(), labClock());
      else NotAvailable(code);
      break;
    case cmd::WartDauer:
      acquire::WartDauer(frame_, waits);
      break;
    case cmd::WartAnfang:
      acquire::WartAnfang(waits, labClock());
      break;
    case cmd::WartWarte:
      acquire::WartWarte(frame_, waits, labClock(), [this] { InsertDialog(); });
      break;
    case cmd::N2off:
      if (gas != nullptr) gas->StopN2Flush();
      else NotAvailable(code);
      break;
    case cmd::Ueberlauf:
      if (lab.saturatorPressure) Overflow();
      else NotAvailable(code);
      break;
    case cmd::ProtIstWerte:
    case cmd::IstWerte:
      ShowActuals(code == cmd::ProtIstWerte);
      break;
    case cmd::ZeigeCalib:
      ShowTable(lab.printCalibration);
      break;
    case cmd::ZeigeAntoine:
      ShowTable(units.showAntoine);
      break;
    case cmd::ZeigeZeit:
      st.statusMsg = TimeStamp(s_.clock().localTime());
      break;
    case cmd::Messung:
      MeasureDecay();
      break;
    case cmd::SaveOpen:
      SaveOpen(frame_, files_);
      break;
    case cmd::SaveMeas:
      if (SaveMeas(frame_, files_)) unsaved_ = false;
      else DecayNotSaved();
      break;
    case cmd::DosBefehl:
      DosBefehl(frame_, s_.shell());
      break;
    case cmd::MessView:
      if (!units.messView) {
        NotAvailable(code);
        break;
      }
      frame_.HideMenu();
      units.messView();
      frame_.ShowMenu();
      break;
    case cmd::MessBrumm:
      // Measures nothing; its result text is empty.
      frame_.HideMenu();
      frame_.ShowMenu();
      break;
    case cmd::Ende:
      break;
    default:
      break;
  }
}

void App::Overflow() {
  common::PromptLine& p = frame_.prompt();
  float pSat = lab.saturatorPressure();
  if (overflowOpen) {
    if (pSat < 980 || pSat > 1040) overflowOpen = false;
    else if (p.AskYesNoKey("schließe Überlauf jetzt! (der Über-Fluß sollte klein sein)", 'j')) overflowOpen = false;
  }
  if (!overflowOpen) {
    p.PressEscLine(pSat < 1020 || pSat > 1200 ? "erst Druck angleichen, dann:" : "öffne Überlauf, dann:");
    pSat = lab.saturatorPressure();
    overflowOpen = pSat > 970 && pSat < 1060;
  }
  SetOverflowItem();
  frame_.st.statusMsg = overflowOpen ? "Überlauf auf" : "Überlauf zu";
}

void App::EinstKonz() {
  FrameState& st = frame_.st;
  if (gas == nullptr) {
    NotAvailable(cmd::EinstKonz);
    return;
  }
  st.statusMsg = "ab " + TimeStamp(s_.clock().localTime());
  frame_.LogCommand();
  if (soll.sollSumFlow == 0) st.errMsg = "Konzen nicht einstellbar, da sumflow=0";
  else st.errMsg = gas->SetMixture(mixture(), overflowOpen, calcState.increment);
  calcState.increment = false;
  // Enter then shows the actual values.
  if (st.interactive && st.errMsg.empty()) menu_.select(cmd::IstWerte, false);
}

void App::ShowVapourTable() {
  if (gas == nullptr) return;
  frame_.HideMenu();
  for (const std::string& l : VapourTableLines(gas->antoineOHq(), gas->antoineReakt(), rec)) s_.screen.writeLine(l);
  frame_.PressAnyKey();
  frame_.ShowMenu();
}

void App::ShowActuals(bool dump) {
  if (!units.showActuals) {
    NotAvailable(frame_.st.cmdCode);
    return;
  }
  frame_.HideMenu();
  if (frame_.st.interactive) {
    kit::Keyboard& keys = s_.keys();
    do {
      units.showActuals();
      s_.screen.write("<any key>");
    } while (!keys.waitKey(6000));
    keys.flush();
  } else {
    units.showActuals();
  }
  if (dump) frame_.DumpScreenToProtocol();
  else frame_.st.cmdName.clear();
  frame_.ShowMenu();
}

void App::ShowTable(const std::function<void()>& show) {
  if (!show) {
    NotAvailable(frame_.st.cmdCode);
    return;
  }
  frame_.HideMenu();
  show();
  frame_.DumpScreenToProtocol();
  if (frame_.st.interactive) frame_.PressAnyKey();
  else s_.clock().sleepMs(3600);
  frame_.ShowMenu();
}

void App::MeasureDecay() {
  FrameState& st = frame_.st;
  if (!units.measurementRun) {
    NotAvailable(st.cmdCode);
    return;
  }
  frame_.HideMenu();
  const std::string refused = units.measurementRun();
  frame_.ShowMenu();
  if (!refused.empty()) {
    st.errMsg = refused;  // nothing was measured, nothing changed
    return;
  }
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
    s_.clock().sleepMs(7992);
  }
  if (measState == MeasState::FalseTriggers || measState == MeasState::Aborted) {
    if (rec.sweeps < 3) {
      st.errMsg = result;
      measState = MeasState::Nothing;  // nothing worth saving
    } else {
      measState = MeasState::Complete;
      st.statusMsg = result;
    }
  } else {
    st.statusMsg = result;
  }
}

}  // namespace acquire
