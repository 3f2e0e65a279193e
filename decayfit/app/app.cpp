#include "decayfit/app/app.h"

#include <filesystem>

#include "common/fitsession.h"
#include "common/format.h"
#include "decayfit/files/envfile.h"
#include "decayfit/core/saving.h"
#include "decayfit/files/tables.h"
#include "kit/entry.h"
#include "kit/picklist.h"

namespace decayfit {

namespace {

constexpr int16_t kItems = 8;
constexpr const char* kUnavailable = "          ^";

}  // namespace

App::App(kit::Session& s, kit::Graph& g, kit::Sound* sound)
    : s_(s),
      g_(g),
      sound_(sound),
      dlg_(s.screen, s.keys()),
      dec_([this](common::DecMsg, std::string_view line) { ScreenLine(std::string(line)); }),
      fc_(rec_, dec_),
      plot_(g) {}

App::~App() = default;

void App::ScreenLine(const std::string& text) { s_.screen.writeLine(text); }

void App::ReportError(const std::string& file, const std::string& error) { common::ReportRunError(s_, file, error); }

void App::Fatal(const std::string& file, const std::string& error) { common::RunErrorExit(s_, file, error); }

void App::Prot(const std::string& text) {
  if (protOpen_ && !prot_.Append(text)) Fatal(protName_, prot_.error());
}

void App::Append(const std::string& file, const std::string& text) {
  std::string err;
  if (!AppendToFile(file, text, err)) Fatal(file, err);
}

void App::StartUp() {
  // 1. Graphics: a failed start is reported once; the program runs on without plots.
  if (g_.enterGraphics()) {
    g_.leaveGraphics();
  } else {
    graphicsOk_ = false;
    dlg_.PressEsc(g_.errorText());
  }
  s_.atExit([this] {
    if (protOpen_) prot_.Close();
    protOpen_ = false;
  });
  // 2. Fit state: start point, flags and window are the context's defaults.
  // 3. Names and display constants.
  // A file that is missing, no regular file or unreadable leaves the defaults.
  EnvSettings env;
  std::string text;
  if (common::ReadRegularFile(kEnvFileName, text) == common::ReadStatus::ok) env = ParseEnv(text);
  protName_ = env.protName;
  dec_.decReadName = env.decReadName;
  dec_.decWriteName = env.decWriteName;
  display_ = env.display;
  lastMr_ = env.lastMr;
  // 4. The result tables exist from the first start on.
  for (const char* table : {kWahnFile, kTplFile})
    if (!common::FileExists(table)) Append(table, "");
  // 5. Settings are written at the end, before the protocol is closed.
  s_.atExit([this] { WriteEnv(); });
  // 6.
  fc_.tAnf = 0.002f;
  fc_.tEnde = 9.0f;
  BuildStartScreen();
  menuPos_ = 1;
}

void App::WriteEnv() {
  EnvSettings env{protName_, dec_.decReadName, dec_.decWriteName, display_, lastMr_};
  std::string err;
  // An end step: an error is reported, and the other end steps still run.
  if (!common::WriteFileAtomic(kEnvFileName, FormatEnv(env), &err)) ReportError(kEnvFileName, err);
}

std::string App::ItemText(int16_t item) const {
  if (!ItemAvailable(item)) return kUnavailable;
  switch (item) {
    case 1: return dec_.decReadOpen ? " offen: " + dec_.decReadName : " Files öffnen";
    case 2:
      return " " + common::FormatDecayId(rec_.diskNr, rec_.mrNr) + ",  next: " +
             common::FormatDecayId(dec_.nextDiskNr, dec_.nextMrNr);
    case 3: return " Startwerte/Fitlauf";
    case 4: return " Grafik anpassen";
    case 5: return " Techplot-File erzeugen";
    case 6: return " Ergebnis sichern";
    case 7: return " Kommentar";
    default: return " Exit";
  }
}

bool App::ItemAvailable(int16_t item) const {
  if (item == 2) return dec_.decReadOpen;
  if (item == 6 || item == 7) return protOpen_;
  return item >= 1 && item <= kItems;
}

int App::Run() {
  StartUp();
  kit::PickList menu(s_.screen, s_.keys(), {3, 3, 33, 15}, kit::ColorSet{});
  menu.itemCount = kItems;
  menu.text = [this](int16_t i) { return ItemText(i); };
  menu.look = [this](int16_t i) {
    if (!ItemAvailable(i)) return kit::ItemLook::Unselectable;
    return i == 1 && dec_.decReadOpen ? kit::ItemLook::Alternate : kit::ItemLook::Normal;
  };
  for (;;) {
    kit::PickResult r = menu.run(menuPos_);
    if (r.status == kit::PickStatus::NoRoom) {
      dlg_.PressEsc("pickWindow: nicht genug Platz für Bildpuffer");
      return 1;
    }
    if (r.command != kit::pick::Select) {
      menuPos_ = 8;
      return 0;
    }
    menuPos_ = r.choice;
    switch (r.choice) {
      case 1: OpenFiles(); menuPos_ = 3; break;
      case 2: NextDecay(); menuPos_ = 3; break;
      case 3: FitRun(); break;
      case 4: GrafikAnpassen(); menuPos_ = 3; break;
      case 5: TechplotAusgabe(); menuPos_ = 2; break;
      case 6: SaveResult(); menuPos_ = dec_.decReadOpen ? 2 : 1; break;
      case 7: Comment(); menuPos_ = dec_.decReadOpen ? 2 : 1; break;
      default: return 0;
    }
  }
}

void App::OpenFiles() {
  ScreenLine();
  ScreenLine("Protokoll-File öffnen");
  if (protOpen_) prot_.Close();
  protOpen_ = false;
  if (!common::FileExists(protName_)) protName_ = "eft";
  protName_ = dlg_.EditLine("gib Filenamen ein: ", protName_);
  if (!prot_.OpenAppend(protName_)) Fatal(protName_, prot_.error());
  protOpen_ = true;
  kit::DateTime now = s_.clock().localTime();
  Prot(ProtocolHeading(now.day, now.month, now.year));

  ScreenLine();
  ScreenLine("Eingabe-Datei öffnen");
  if (!common::FileExists(dec_.decReadName)) dec_.decReadName = ".dec";
  dec_.decReadName = dlg_.EditLine("gib Filenamen ein: ", dec_.decReadName);
  dec_.OpenDecRead();
  if (!dec_.decReadOpen) {
    ScreenLine();
    dlg_.PressEsc("File not found");
    return;
  }
  std::error_code ec;
  ScreenLine(std::filesystem::absolute(dec_.decReadName, ec).string());
  int16_t from = dlg_.ReadInteger("ab MR */nn", static_cast<int16_t>(lastMr_ + 1));
  while (dec_.decReadOpen && dec_.nextMrNr < from) dec_.SkipDecay();
  if (!dec_.decReadOpen) return;
  Prot("lesen aus " + dec_.decReadName + "\r\n");
  NextDecay();

  ScreenLine();
  dec_.CloseDecWrite();  // the answer decides anew where corrected decays go, if anywhere
  if (!dlg_.AskYesNo("Untergrund-korrigierte Kurven speichern? ", !dec_.decWriteName.empty())) {
    dec_.decWriteName.clear();
    return;
  }
  if (!common::FileExists(dec_.decWriteName)) dec_.decWriteName = ".upd";
  dec_.decWriteName = dlg_.EditLine("gib Filenamen ein: ", dec_.decWriteName);
  if (SameFile(dec_.decWriteName, dec_.decReadName)) {
    ScreenLine(dec_.decWriteName + " is the input file, nichts angehaengt");
    return;
  }
  dec_.OpenDecWrite(dec_.rawChannels);
  if (dec_.decWriteOpen) Prot("ugnd-korrigiert schreiben nach " + dec_.decWriteName + "\r\n");
}

void App::NextDecay() {
  if (dec_.ReadDecay(rec_)) fc_.LoadDecay();
}

void App::SaveResult() {
  if (!fc_.gefittet) {
    if (!dlg_.YesNoField("nicht gefittet! trotzdem speichern?")) return;
  }
  SaveError e = decayfit::SaveResult(protOpen_ ? &prot_ : nullptr, protName_, dec_, rec_, fc_, lastMr_);
  if (!e.file.empty()) Fatal(e.file, e.error);
}

void App::Comment() {
  comment_ = dlg_.EditLine("Text für's Protokoll: ", "");
  s_.screen.write(comment_);
  Prot(comment_);
}

}  // namespace decayfit
