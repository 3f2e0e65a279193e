/*
 * Drives the interactive decayfit session: Run prepares settings and result tables, then loops
 * over the main menu until the user leaves. Opening files sets up the protocol, the reader in_
 * and, on request, the writer out_ for corrected decays. A decay passes from in_ into rec_ and
 * then into the fit context fc_; saving takes both. Whether the protocol and in_ are open decides
 * which menu items can be chosen. Failed writes of the protocol, tables or results end the program
 * through Fatal, while a failed settings write at the end is only reported.
 */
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

// fc_ is built from rec_ and in_, so both must stay declared before it in the class. The line
// callbacks capture this, which ties them to the App's lifetime.
App::App(kit::Session& s, kit::Graph& g, kit::Sound* sound)
    : s_(s),
      g_(g),
      sound_(sound),
      dlg_(s.screen, s.keys()),
      in_([this](common::DecMsg, std::string_view line) { ScreenLine(std::string(line)); }),
      out_([this](common::DecMsg, std::string_view line) { ScreenLine(std::string(line)); }),
      fc_(rec_, in_.layout()),
      plot_(g) {}

// Defined here, not in the header, because startScreen_ is a unique_ptr to a type the header only
// forward-declares; deleting it needs the complete type.
App::~App() = default;

void App::ScreenLine(const std::string& text) { s_.screen.writeLine(text); }

void App::ReportError(const std::string& file, const std::string& error) { common::ReportRunError(s_, file, error); }

void App::Fatal(const std::string& file, const std::string& error) { common::RunErrorExit(s_, file, error); }

// Without an open protocol the text is dropped silently. A failed append does not return to the
// caller.
void App::Prot(const std::string& text) {
  if (protOpen_ && !prot_.Append(text)) Fatal(protName_, prot_.error());
}

void App::Append(const std::string& file, const std::string& text) {
  std::string err;
  if (!AppendToFile(file, text, err)) Fatal(file, err);
}

void App::StartUp() {
  // Graphics: a failed start is reported once; the program runs on without plots.
  if (g_.enterGraphics()) {
    // Graphics is entered only as a trial; the menu needs the text screen back.
    g_.leaveGraphics();
  } else {
    graphicsOk_ = false;
    dlg_.PressEsc(g_.errorText());
  }
  // Exit handlers run in reverse order of registration, so this one must be registered before the
  // one for WriteEnv. Both capture this: the App must still exist when the session runs them.
  s_.atExit([this] {
    if (protOpen_) prot_.Close();
    protOpen_ = false;
  });
  // Names and display constants; a file that is missing, no regular file or unreadable leaves
  // the defaults. The fit's start point, flags and window are the context's defaults.
  EnvSettings env;
  std::string text;
  if (common::ReadRegularFile(kEnvFileName, text) == common::ReadStatus::ok) env = ParseEnv(text);
  protName_ = env.protName;
  readName_ = env.decReadName;
  writeName_ = env.decWriteName;
  display_ = env.display;
  lastMr_ = env.lastMr;
  // The result tables exist from the first start on.
  for (const char* table : {kWahnFile, kTplFile})
    if (!common::FileExists(table)) Append(table, "");
  // Settings are written at the end, before the protocol is closed.
  s_.atExit([this] { WriteEnv(); });
  BuildStartScreen();
}

void App::WriteEnv() {
  EnvSettings env{protName_, readName_, writeName_, display_, lastMr_};
  std::string err;
  // An end step: an error is reported, and the other end steps still run.
  if (!common::WriteFileAtomic(kEnvFileName, FormatEnv(env), &err)) ReportError(kEnvFileName, err);
}

// The availability check comes first, so item 2 asks in_ for the next decay's numbers only while
// the file is open.
std::string App::ItemText(int16_t item) const {
  if (!ItemAvailable(item)) return kUnavailable;
  switch (item) {
    case 1: return in_.isOpen() ? " offen: " + readName_ : " Files öffnen";
    case 2:
      return " " + common::FormatDecayId(rec_.diskNr, rec_.mrNr) + ",  next: " +
             common::FormatDecayId(in_.nextDiskNr(), in_.nextMrNr());
    case 3: return " Startwerte/Fitlauf";
    case 4: return " Grafik anpassen";
    case 5: return " Techplot-File erzeugen";
    case 6: return " Ergebnis sichern";
    case 7: return " Kommentar";
    default: return " Exit";
  }
}

// Also answers false for numbers outside 1..8.
bool App::ItemAvailable(int16_t item) const {
  if (item == 2) return in_.isOpen();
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
    return i == 1 && in_.isOpen() ? kit::ItemLook::Alternate : kit::ItemLook::Normal;
  };
  for (;;) {
    kit::PickResult r = menu.run(menuPos_);
    if (r.status == kit::PickStatus::NoRoom) {
      dlg_.PressEsc("pickWindow: nicht genug Platz für Bildpuffer");
      return 1;
    }
    // Any command other than Select, such as Esc, leaves with code 0, like the Exit item.
    if (r.command != kit::pick::Select) {
      menuPos_ = 8;
      return 0;
    }
    // Stored before the action runs, so an action that sets no new position returns to the same
    // item.
    menuPos_ = r.choice;
    switch (r.choice) {
      case 1: OpenFiles(); menuPos_ = 3; break;
      case 2: NextDecay(); menuPos_ = 3; break;
      case 3: FitRun(); break;
      case 4: GrafikAnpassen(); menuPos_ = 3; break;
      case 5: TechplotAusgabe(); menuPos_ = 2; break;
      // Item 2 steps to the next decay but is selectable only while the input is open; otherwise
      // the menu goes back to opening files.
      case 6: SaveResult(); menuPos_ = in_.isOpen() ? 2 : 1; break;
      case 7: Comment(); menuPos_ = in_.isOpen() ? 2 : 1; break;
      default: return 0;
    }
  }
}

void App::OpenFiles() {
  ScreenLine();
  ScreenLine("Protokoll-File öffnen");
  if (protOpen_) prot_.Close();
  protOpen_ = false;
  // A remembered name without a file is replaced by the plain default: on a first start ".eft"
  // becomes "eft" in the prompt.
  if (!common::FileExists(protName_)) protName_ = "eft";
  protName_ = dlg_.EditLine("gib Filenamen ein: ", protName_);
  if (!prot_.OpenAppend(protName_)) Fatal(protName_, prot_.error());
  protOpen_ = true;
  kit::DateTime now = s_.clock().localTime();
  Prot(ProtocolHeading(now.day, now.month, now.year));

  ScreenLine();
  ScreenLine("Eingabe-Datei öffnen");
  if (!common::FileExists(readName_)) readName_ = ".dec";
  readName_ = dlg_.EditLine("gib Filenamen ein: ", readName_);
  if (!in_.Open(readName_)) {
    ScreenLine();
    dlg_.PressEsc("File not found");
    return;
  }
  // The error_code overload keeps a path that cannot be resolved from throwing; the name is only
  // displayed.
  std::error_code ec;
  ScreenLine(std::filesystem::absolute(readName_, ec).string());
  // Offers the number after the last one kept in the settings: with 11 stored, 12 is proposed.
  // Decays with smaller numbers are then skipped.
  int16_t from = dlg_.ReadInteger("ab MR */nn", static_cast<int16_t>(lastMr_ + 1));
  while (in_.isOpen() && in_.nextMrNr() < from) in_.Skip();
  // Skipping past the last decay closes the reader, for example when 99 is entered for a file that
  // ends earlier. The protocol then keeps its session heading but gets no "lesen aus" line.
  if (!in_.isOpen()) return;
  Prot("lesen aus " + readName_ + "\r\n");
  NextDecay();

  ScreenLine();
  out_.Close();  // the answer decides anew where corrected decays go, if anywhere
  // A remembered output name makes yes the default. Answering no clears the name, so the next
  // question defaults to no.
  if (!dlg_.AskYesNo("Untergrund-korrigierte Kurven speichern? ", !writeName_.empty())) {
    writeName_.clear();
    return;
  }
  if (!common::FileExists(writeName_)) writeName_ = ".upd";
  writeName_ = dlg_.EditLine("gib Filenamen ein: ", writeName_);
  // Appending to the input would make the corrected decays turn up as its next ones. A link to the
  // input counts as the same file.
  if (SameFile(writeName_, readName_)) {
    ScreenLine(writeName_ + " is the input file, nichts angehaengt");
    return;
  }
  // The corrected decays keep the layout of the file they come from.
  if (out_.Open(writeName_, in_.layout().rawChannels)) Prot("ugnd-korrigiert schreiben nach " + writeName_ + "\r\n");
}

// The fit context is reloaded only after a successful read.
void App::NextDecay() {
  if (in_.Read(rec_)) fc_.LoadDecay();
}

void App::SaveResult() {
  if (!fc_.gefittet) {
    if (!dlg_.YesNoField("nicht gefittet! trotzdem speichern?")) return;
  }
  // The qualified name is required: unqualified, it would find this member function, which hides
  // the free one.
  SaveError e = decayfit::SaveResult(protOpen_ ? &prot_ : nullptr, protName_, out_, rec_, fc_, lastMr_);
  if (!e.file.empty()) Fatal(e.file, e.error);
}

void App::Comment() {
  comment_ = dlg_.EditLine("Text für's Protokoll: ", "");
  s_.screen.write(comment_);
  // No line end is added, so a result saved next continues on the comment's line: "Propen 298 K
  // 4/12 ...".
  Prot(comment_);
}

}  // namespace decayfit
