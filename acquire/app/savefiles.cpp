#include "acquire/app/savefiles.h"

#include <filesystem>

#include "acquire/app/frame.h"
#include "common/eingabe_text.h"
#include "common/format.h"
#include "kit/helpers.h"
#include "kit/stop.h"
#include "kit/utf8.h"

namespace acquire {

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "; ") + l;
  return out;
}

bool Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found;
}

// Removes name when it did not exist before and holds no more than what was just put into it
// (only: nothing, or a header).
void RemoveIfFresh(const std::string& name, bool existed, std::string_view only, common::SysFiles& fs) {
  std::error_code ec;
  if (existed || std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::regular) return;
  std::string text;
  if (common::ReadRegularFile(name, text, nullptr, only.size()) != common::ReadStatus::ok) return;
  if (text.empty() || text == only) fs.Unlink(name.c_str());
}

bool NonEmptyFile(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec) && std::filesystem::file_size(name, ec) > 0 && !ec;
}

// The identifier of the last decay in an existing decay file (0/0 for none). False, with the
// reason, when the file cannot be read back to its end or holds another channel layout: new
// decays appended to it would not be readable. d is left at the end (damaged() tells why).
bool LastDecay(OutputFiles& o, common::DecReader& d, const std::string& name, std::string& why) {
  o.decMessages.clear();
  d.Open(name);
  o.rec.diskNr = d.nextDiskNr();
  o.rec.mrNr = d.nextMrNr();
  while (d.isOpen()) {
    o.rec.diskNr = d.nextDiskNr();
    o.rec.mrNr = d.nextMrNr();
    d.Skip();
  }
  d.Close();
  const int16_t fileChannels = d.layout().rawChannels;
  if (!o.decMessages.empty() && NonEmptyFile(name)) {
    why = Joined(o.decMessages);
    return false;
  }
  if (d.headerRead() && fileChannels != o.rawChannels) {
    why = name + ": " + std::to_string(fileChannels) + " Kanäle statt " + std::to_string(o.rawChannels);
    return false;
  }
  return true;
}
// A decay file that ends in a torn decay (its writer died during the append) is cut back to its
// last whole decay by the writer, which says so in cut; false when nothing was cut, so that the
// damage lies elsewhere or the writer refuses the file.
bool CutTornEnd(OutputFiles& o, const std::string& name, std::string& cut) {
  std::vector<std::string> said;
  common::DecWriter probe([&said](common::DecMsg, std::string_view l) { said.emplace_back(l); }, o.fs);
  if (!probe.Open(name, o.rawChannels) || said.empty()) return false;
  cut = Joined(said);
  return true;
}

// The decay file of a new series, held for the session (out stays empty when it is held
// already); false with the reason when it cannot be, busy when another program holds it.
bool HoldDecayFile(OutputFiles& o, const std::string& name, std::unique_ptr<common::OutFile>& out, std::string& why,
                   bool& busy) {
  busy = false;
  if (o.held && o.held->path() == name) return true;
  auto f = std::make_unique<common::OutFile>(o.fs);
  if (!f->OpenAppend(name) || !f->Claim()) {
    busy = f->busy();
    why = busy ? name + " in Benutzung (anderes acquire)" : f->error();
    return false;
  }
  out = std::move(f);
  return true;
}
}  // namespace

std::string SaveItemText(const common::DecayRecord& rec) { return "save " + common::FormatDecayId(rec.diskNr, rec.mrNr); }

CommandOutcome SaveOpen(Frame& f, OutputFiles& o) {
  common::DecWriter& d = o.dec;
  common::DecayRecord& r = o.rec;
  CommandOutcome out;
  if (!f.st.interactive) {
    // As in the dialog, disk numbers end at 999.
    if (d.isOpen() && r.diskNr >= common::kMaxId)
      out.error = "Disk-Nr " + std::to_string(r.diskNr + 1) + " größer als " + std::to_string(common::kMaxId);
    else if (d.isOpen()) ++r.diskNr;
    out.status = "bereit für " + common::FormatDecayId(r.diskNr, r.mrNr);
    o.showFiles("");
    return out;
  }
  const std::string def = d.isOpen() ? kit::stripExtension(d.name()) : std::string();
  std::string name = f.AskText("Filenamen ohne .dec und .prt", def);
  name = kit::stripExtension(name);
  if (name == ".") name = "test.";
  const std::string decName = name + "dec", prtName = name + "prt";

  std::string text;
  if (d.isOpen() && decName == d.name()) {
    // The same file: a new disk number only.
    text = std::to_string(r.diskNr + 1);
    if (auto n = f.AskInteger("Disk-Nr", text, out.error, 0, common::kMaxId)) r.diskNr = static_cast<int16_t>(*n);
    out.arg = "dsk=" + text;
    o.showFiles("");
    return out;
  }

  // Everything is checked before anything changes: the files open now stay open on failure.
  const bool prtExisted = Exists(prtName), decExisted = Exists(decName);
  const std::string freshHeader =
      common::FormatDecHeader(common::ChannelLayoutFor(o.rawChannels).linesPerRecord, o.rawChannels);
  auto refuse = [&](const std::string& reason, bool keepDec = false) {
    RemoveIfFresh(prtName, prtExisted, "", o.fs);
    if (!keepDec) RemoveIfFresh(decName, decExisted, freshHeader, o.fs);
    out.arg = decName;
    out.error = common::Cut(reason + ", nichts geöffnet", kProtocolLineWidth);
    return out;
  };
  std::unique_ptr<common::OutFile> hold;
  std::string why;
  bool busy = false;
  if (!HoldDecayFile(o, decName, hold, why, busy)) {
    return refuse(why, busy);  // a file in use is another program's: never removed
  }
  const int16_t keepDisk = r.diskNr, keepMr = r.mrNr;
  std::string cut;  // what the writer said about a torn decay it cut off
  common::DecReader last([&o](common::DecMsg, std::string_view l) { o.decMessages.emplace_back(l); });
  bool readable = LastDecay(o, last, decName, why);
  if (!readable && last.damaged() && CutTornEnd(o, decName, cut)) readable = LastDecay(o, last, decName, why);
  if (!readable) {
    r.diskNr = keepDisk;
    r.mrNr = keepMr;
    out.arg = decName;
    out.error = why + ", nichts geöffnet";
    return out;
  }
  const int16_t lastDisk = r.diskNr, lastMr = r.mrNr;
  r.diskNr = keepDisk;
  r.mrNr = keepMr;
  // Both new files are opened before the open ones are left: on a failure these stay open and
  // in use, and no file this command created is left behind.
  ProtocolFile next(o.fs);
  if (!next.Open(prtName)) {
    return refuse("Protokoll: " + next.error());
  }
  o.decMessages.clear();
  if (!d.Open(decName, o.rawChannels)) {  // refused, the old file goes on
    next.Close();
    return refuse(o.decMessages.empty() ? decName + ": nicht geöffnet" : Joined(o.decMessages));
  }
  ProtocolFile& prt = f.protocolFile();
  if (prt.isOpen() && prt.path() != prtName) f.WriteProtocolLine("[Fortsetzung in " + name + "*]");
  prt.TakeOver(next);
  if (hold) o.held = std::move(hold);  // the old series' file is let go
  if (!cut.empty()) f.WriteProtocolLine("[" + cut + "]");
  r.diskNr = lastDisk;
  r.mrNr = static_cast<int16_t>(lastMr + 1);
  text = r.diskNr != 0 ? std::to_string(r.diskNr) : std::string();
  if (auto n = f.AskInteger("Disk-Nr", text, out.error, 0, common::kMaxId)) r.diskNr = static_cast<int16_t>(*n);
  out.arg = d.name() + " " + text;
  o.showFiles(name + "*");
  out.status = "bereit für " + common::FormatDecayId(r.diskNr, r.mrNr);
  return out;
}

CommandOutcome SaveMeas(Frame& f, OutputFiles& o) {
  if (o.measState == MeasState::Saved) return CommandOutcome::Status("ist schon");
  if (o.measState == MeasState::Nothing) return CommandOutcome::Status("what?");
  // The error always names the decay that is not on disk.
  const std::string id = std::to_string(o.rec.diskNr) + "/" + std::to_string(o.rec.mrNr);
  auto lost = [&](const std::string& why) {
    const bool named = why.find("Decay " + id + " nicht geschrieben") != std::string::npos;
    return CommandOutcome::Error(common::Cut(named ? why : "Decay " + id + " nicht gespeichert: " + why, kProtocolLineWidth));
  };
  o.decMessages.clear();
  if (!o.dec.isOpen()) {
    if (o.dec.name().empty()) return lost("kein Decay-File offen (SaveOpen)");
    // A file closed by a failed write is tried again: it may take decays by now.
    if (!o.dec.Open(o.dec.name(), o.rawChannels))
      return lost(o.decMessages.empty() ? o.dec.name() + ": nicht geöffnet" : Joined(o.decMessages));
    if (!o.decMessages.empty()) f.WriteProtocolLine("[" + Joined(o.decMessages) + "]");  // a torn decay cut off
    o.decMessages.clear();
  }
  // Nothing is on disk when this fails: the decay stays savable, under the same number.
  if (!o.dec.Write(o.rec, true)) return lost(o.decMessages.empty() ? "Schreibfehler" : Joined(o.decMessages));
  o.measState = MeasState::Saved;
  const CommandOutcome saved = CommandOutcome::Status(common::FormatDecayId(o.rec.diskNr, o.rec.mrNr));
  ++o.rec.mrNr;
  o.showFiles("");
  return saved;
}

CommandOutcome DosBefehl(Frame& f, kit::Shell& shell) {
  // Whole: a command longer than a batch token could give is refused, never cut into another
  // command, and its protocol line reads back as the same refusal.
  const std::string cmd = f.AskWhole("DosBefehl ('' öffnet Shell)", "");
  f.Log({.arg = ":" + cmd});  // the line reads back as a batch line
  if (kit::utf8Length(cmd) > kMaxToken)
    return CommandOutcome::Error("Befehl länger als " + std::to_string(kMaxToken) + " Zeichen, nicht ausgeführt");
  ProtocolFile& prt = f.protocolFile();
  const bool wasOpen = prt.isOpen();
  const std::string path = prt.path();
  prt.Close();
  f.HideMenu();
  int status = 0;
  const bool interactive = f.st.interactive;
  kit::Clock& clock = f.userClock();
  kit::Screen& screen = f.screen();
  // On a terminal handed to the shell, its banner and the hold after the command appear
  // there; otherwise on the program's screen.
  const bool there = shell.ownsTerminal();
  const std::string banner = cmd.empty() ? "DOS-Shell verlassen mit EXIT" : "";
  if (!banner.empty() && !there) {
    screen.write(banner);
    screen.writeLine();
  }
  if (cmd.empty()) {
    status = shell.runHeld("", banner, "", 0, {});
  } else {
    status = shell.runHeld(cmd, "", interactive ? kPressAnyKey : std::string(), kBatchHoldMs, [&] {
      if (kit::stopSignal() != 0) return;  // the program ends at its next look at the keyboard
      if (interactive) f.PressAnyKey();
      else clock.sleepMs(kBatchHoldMs);
    });
  }
  f.ShowMenu();
  CommandOutcome out;
  if (wasOpen && !prt.Open(path)) out.error = "Protokoll: " + prt.error();
  if (status != 0) {
    const std::string s = status == kit::kShellNotStarted ? std::string("nicht ausgeführt")
                          : kit::shellSignal(status) != 0 ? "Signal " + std::to_string(kit::shellSignal(status))
                                                          : "Exit-Status " + std::to_string(status);
    out.error = out.error.empty() ? s : out.error + "; " + s;
  }
  return out;
}

}  // namespace acquire
