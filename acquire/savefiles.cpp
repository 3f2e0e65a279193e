#include "acquire/savefiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "acquire/frame.h"
#include "common/eingabe_text.h"
#include "common/format.h"
#include "kit/helpers.h"
#include "kit/utf8.h"

namespace acquire {

namespace {
constexpr uint8_t kSaved = 4, kNothing = 0;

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
  const auto size = std::filesystem::file_size(name, ec);
  if (ec || size > only.size()) return;
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty() || text == only) fs.Unlink(name.c_str());
}

bool NonEmptyFile(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec) && std::filesystem::file_size(name, ec) > 0 && !ec;
}

// The identifier of the last decay in an existing decay file (0/0 for none). False, with the
// reason, when the file cannot be read back to its end or holds another channel layout: new
// decays appended to it would not be readable.
bool LastDecay(OutputFiles& o, const std::string& name, std::string& why) {
  common::DecFile& d = o.dec;
  o.decMessages.clear();
  d.decReadName = name;
  d.OpenDecRead();
  o.rec.diskNr = d.nextDiskNr;
  o.rec.mrNr = d.nextMrNr;
  while (d.decReadOpen) {
    o.rec.diskNr = d.nextDiskNr;
    o.rec.mrNr = d.nextMrNr;
    d.SkipDecay();
  }
  d.CloseDecRead();
  const int16_t fileChannels = d.rawChannels;
  d.rawChannels = o.rawChannels;
  d.ComputeChannelLayout();
  if (!o.decMessages.empty() && NonEmptyFile(name)) {
    why = Joined(o.decMessages);
    return false;
  }
  if (fileChannels != o.rawChannels) {
    why = name + ": " + std::to_string(fileChannels) + " Kanäle statt " + std::to_string(o.rawChannels);
    return false;
  }
  return true;
}
}  // namespace

std::string SaveItemText(const common::DecayRecord& rec) { return "save " + common::FormatDecayId(rec.diskNr, rec.mrNr); }

void SaveOpen(Frame& f, OutputFiles& o) {
  common::DecFile& d = o.dec;
  common::DecayRecord& r = o.rec;
  if (!f.st.interactive) {
    if (d.decWriteOpen) ++r.diskNr;
    f.st.statusMsg = "bereit für " + common::FormatDecayId(r.diskNr, r.mrNr);
    o.showFiles("");
    return;
  }
  const std::string def = d.decWriteOpen ? kit::stripExtension(d.decWriteName) : std::string();
  std::string name = f.AskText("Filenamen ohne .dec und .prt", def);
  name = kit::stripExtension(name);
  if (name == ".") name = "test.";
  const std::string decName = name + "dec", prtName = name + "prt";

  std::string text;
  if (d.decWriteOpen && decName == d.decWriteName) {
    // The same file: a new disk number only.
    text = std::to_string(r.diskNr + 1);
    if (auto n = f.AskInteger("Disk-Nr", text, 0, common::kMaxId)) r.diskNr = static_cast<int16_t>(*n);
    f.st.cmdArg = "dsk=" + text;
    o.showFiles("");
    return;
  }

  // Everything is checked before anything changes: the files open now stay open on failure.
  const int16_t keepDisk = r.diskNr, keepMr = r.mrNr;
  std::string why;
  if (!LastDecay(o, decName, why)) {
    r.diskNr = keepDisk;
    r.mrNr = keepMr;
    f.st.cmdArg = decName;
    f.st.errMsg = why + ", nichts geöffnet";
    return;
  }
  const int16_t lastDisk = r.diskNr, lastMr = r.mrNr;
  r.diskNr = keepDisk;
  r.mrNr = keepMr;
  // Both new files are opened before the open ones are left: on a failure these stay open and
  // in use, and no file this command created is left behind.
  const bool prtExisted = Exists(prtName), decExisted = Exists(decName);
  auto refuse = [&](const std::string& reason) {
    RemoveIfFresh(prtName, prtExisted, "", o.fs);
    RemoveIfFresh(decName, decExisted, common::FormatDecHeader(d.linesPerRecord, o.rawChannels), o.fs);
    f.st.cmdArg = decName;
    f.st.errMsg = common::Cut(reason + ", nichts geöffnet", 80);
  };
  ProtocolFile next(o.fs);
  if (!next.Open(prtName)) {
    refuse("Protokoll: " + next.error());
    return;
  }
  o.decMessages.clear();
  {
    common::DecFile probe([&o](common::DecMsg, std::string_view l) { o.decMessages.emplace_back(l); }, o.fs);
    probe.rawChannels = o.rawChannels;
    probe.ComputeChannelLayout();
    probe.decWriteName = decName;
    if (!probe.OpenDecWrite(o.rawChannels)) {
      next.Close();
      refuse(o.decMessages.empty() ? decName + ": nicht geöffnet" : Joined(o.decMessages));
      return;
    }
  }
  const std::string oldDec = d.decWriteOpen ? d.decWriteName : std::string();
  d.decWriteName = decName;
  if (!d.OpenDecWrite(d.rawChannels)) {
    // It could be opened a moment ago: the old file goes on.
    const std::string reason = Joined(o.decMessages);
    d.decWriteName = oldDec;
    if (!oldDec.empty()) d.OpenDecWrite(d.rawChannels);
    next.Close();
    refuse(reason);
    return;
  }
  ProtocolFile& prt = f.protocolFile();
  if (prt.isOpen() && prt.path() != prtName) f.WriteProtocolLine("[Fortsetzung in " + name + "*]");
  prt.TakeOver(next);
  r.diskNr = lastDisk;
  r.mrNr = static_cast<int16_t>(lastMr + 1);
  text = r.diskNr != 0 ? std::to_string(r.diskNr) : std::string();
  if (auto n = f.AskInteger("Disk-Nr", text, 0, common::kMaxId)) r.diskNr = static_cast<int16_t>(*n);
  f.st.cmdArg = d.decWriteName + " " + text;
  o.showFiles(name + "*");
  f.st.statusMsg = "bereit für " + common::FormatDecayId(r.diskNr, r.mrNr);
}

void SaveMeas(Frame& f, OutputFiles& o) {
  if (o.measState == kSaved) {
    f.st.statusMsg = "ist schon";
    return;
  }
  if (o.measState == kNothing) {
    f.st.statusMsg = "what?";
    return;
  }
  if (!o.dec.decWriteOpen) {
    f.st.errMsg = "kein Decay-File offen (SaveOpen)";
    return;
  }
  o.decMessages.clear();
  if (!o.dec.WriteDecay(o.rec, true)) {
    // Nothing is on disk: the decay stays savable, under the same number.
    f.st.errMsg = o.decMessages.empty() ? std::string("Decay nicht geschrieben") : Joined(o.decMessages);
    return;
  }
  o.measState = kSaved;
  f.st.statusMsg = common::FormatDecayId(o.rec.diskNr, o.rec.mrNr);
  ++o.rec.mrNr;
  o.showFiles("");
}

void DosBefehl(Frame& f, kit::Shell& shell) {
  // Whole: a command longer than a batch token could give is refused, never cut into another
  // command, and its protocol line reads back as the same refusal.
  const std::string cmd = f.AskWhole("DosBefehl ('' öffnet Shell)", "");
  f.st.cmdArg = ":" + cmd;
  f.LogCommand();  // the line reads back as a batch line
  if (kit::utf8Length(cmd) > kMaxToken) {
    f.st.errMsg = "Befehl länger als " + std::to_string(kMaxToken) + " Zeichen, nicht ausgeführt";
    return;
  }
  ProtocolFile& prt = f.protocolFile();
  const bool wasOpen = prt.isOpen();
  const std::string path = prt.path();
  prt.Close();
  f.HideMenu();
  int status = 0;
  const bool interactive = f.st.interactive;
  kit::Clock& clock = f.session().clock();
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
    status = shell.runHeld(cmd, "", interactive ? kPressAnyKey : std::string(), 3600, [&] {
      if (interactive) f.PressAnyKey();
      else clock.sleepMs(3600);
    });
  }
  f.ShowMenu();
  if (wasOpen && !prt.Open(path)) f.st.errMsg = "Protokoll: " + prt.error();
  if (status != 0) {
    const std::string s = status == kit::kShellNotStarted ? std::string("nicht ausgeführt")
                          : kit::shellSignal(status) != 0 ? "Signal " + std::to_string(kit::shellSignal(status))
                                                          : "Exit-Status " + std::to_string(status);
    f.st.errMsg = f.st.errMsg.empty() ? s : f.st.errMsg + "; " + s;
  }
}

}  // namespace acquire
