/*
 * Keeps the state of one fit run and routes its output: text from the fits arrives through the
 * FitIo methods and goes to the screen callback, the dump file, was.txt or wahn3.txt. A file is
 * written at once or, after HoldFiles, collected in its pending string until FlushFiles or its
 * closing. The fit items switch the flag set in ps and then hand over to the driver, with this
 * object as its output. A failed open, lock, write or close comes out as a FileError.
 */
#include "multifit/core/core.h"

#include <cstdio>
#include <vector>

#include "common/format.h"

namespace multifit {

Core::Core(FitDriver& d, common::SysFiles& fs)
    : dec([this](common::DecMsg, std::string_view line) {
        // Looked up at each message, so decMessages and screen may be set after construction.
        if (decMessages) decMessages(line);
        else Screen(std::string(line) + "\r\n");
      }),
      driver(d),
      dump_(fs),
      was_(fs),
      wahn3_(fs) {
  ApplyStartPoint(StartPoint{});
}

Core::~Core() = default;

void Core::Write(common::OutFile& f, const std::string& name, std::string& pending, std::string_view text) {
  // Text for a closed file is dropped, also while holding, so it cannot turn up in a file opened
  // later.
  if (holding_) {
    if (f.isOpen()) pending += text;
    return;
  }
  if (f.isOpen() && !f.Append(text)) throw FileError(name, f.error());  // whole or cut back
}

std::string Core::Flush(common::OutFile& f, const std::string& name, std::string& pending) {
  // Emptied before the write: if Append fails, a later flush or close does not write the same text
  // again.
  std::string text = std::move(pending);
  pending.clear();
  if (!text.empty() && f.isOpen() && !f.Append(text)) throw FileError(name, f.error());
  return text;
}

void Core::Hold(common::OutFile& f, const std::string& name) {
  if (holding_ && f.isOpen() && !f.HoldLock()) throw FileError(name, f.error());
}

void Core::HoldFiles() {
  // Set first, since Hold does nothing without it. Files opened later are locked by their open
  // methods.
  holding_ = true;
  Hold(dump_, dumpFileName_);
  Hold(was_, kWasName);
  Hold(wahn3_, kWahn3Name);
}

void Core::FlushFiles() {
  const std::string dumped = Flush(dump_, dumpFileName_, dumpPending_);
  if (dumpCopy && !dumped.empty()) dumpCopy(dumped);
  Flush(was_, kWasName, wasPending_);
  Flush(wahn3_, kWahn3Name, wahn3Pending_);
}

std::string Core::ProposedDumpName() const {
  if (common::FileExists(env.dumpName)) return env.dumpName;
  return common::WithExtension(env.decReadName, "dmp");
}

void Core::OpenDumpFile(const std::string& name, int day, int month, int year) {
  // Held text must reach the old file under its old name, so this comes before dumpFileName_
  // changes.
  CloseDumpFile();
  env.dumpName = name;
  dumpFileName_ = env.dumpName;
  if (!dump_.OpenAppend(dumpFileName_)) throw FileError(dumpFileName_, dump_.error());
  Hold(dump_, dumpFileName_);
  char date[32];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", day, month, year);
  Dump(std::string("\r\nnew session, ") + date + "\r\n");
}

std::string Core::RefusedAsInput(const std::string& name) const {
  std::vector<std::string> outputs{kWasName, kWahn3Name, kPtEnvName, kEnvName};
  if (dump_.isOpen()) outputs.insert(outputs.begin(), dumpFileName_);
  for (const std::string& o : outputs)
    if (common::SameFile(name, o)) return name + " is written by multifit" + (o == name ? "" : " (" + o + ")");
  return {};
}

std::string Core::RefusedAsOutput(const std::string& name) const {
  if (common::SameFile(name, env.decReadName)) return name + " is the input file";
  return RefusedAsInput(name);
}

void Core::CloseDumpFile() {
  const std::string dumped = Flush(dump_, dumpFileName_, dumpPending_);
  if (dumpCopy && !dumped.empty()) dumpCopy(dumped);
  if (dump_.isOpen() && !dump_.Close()) throw FileError(dumpFileName_, dump_.error());
}

void Core::OpenResultFiles() {
  if (!was_.OpenAppend(kWasName)) throw FileError(kWasName, was_.error());
  if (!wahn3_.OpenAppend(kWahn3Name)) throw FileError(kWahn3Name, wahn3_.error());
  Hold(was_, kWasName);
  Hold(wahn3_, kWahn3Name);
}

void Core::CloseResultFiles() {
  Flush(was_, kWasName, wasPending_);
  Flush(wahn3_, kWahn3Name, wahn3Pending_);
  if (was_.isOpen() && !was_.Close()) throw FileError(kWasName, was_.error());
  if (wahn3_.isOpen() && !wahn3_.Close()) throw FileError(kWahn3Name, wahn3_.error());
}

void Core::ApplyStartPoint(const StartPoint& p) {
  for (int k = 1; k <= kRates; ++k) ps.params[static_cast<size_t>(k)] = p.rate[static_cast<size_t>(k)];
  ps.params[9] = 0;
  // Sets the kFit set whichever mode is active; the eFit flags stay as they are.
  ps.kFitFlags() = p.kFree;
}

StartPoint Core::CurrentStartPoint() const {
  StartPoint p;
  for (int k = 1; k <= kRates; ++k) p.rate[static_cast<size_t>(k)] = ps.params[static_cast<size_t>(k)];
  p.kFree = ps.kFitFlags();
  return p;
}

FitOutcome Core::EFitItem() {
  ps.ToMode(kModeEFit);
  // Saved before the run changes the values. This replaces the backup of an earlier kFit, which
  // DiscardKFit can then no longer undo.
  ps.paramBackup = ps.params;
  return driver.RunEFitOrKFit(mem, ps, *this);
}

FitOutcome Core::KFitItem() {
  ps.ToKFit();
  ps.paramBackup = ps.params;
  return driver.RunEFitOrKFit(mem, ps, *this);
}

// Unlike the other two items, this one saves no backup.
FitOutcome Core::UgFitItem() {
  ps.ToMode(kModeUg);
  return driver.RunUgFit(mem, ps, *this);
}

// Mode and flags are not set back, only the parameters and the valid mark.
void Core::DiscardKFit() {
  ps.params = ps.paramBackup;
  ps.kFitValid = false;
}

void Core::Screen(std::string_view text) {
  if (screen) screen(text);
}

void Core::Dump(std::string_view text) {
  if (!dump_.isOpen()) return;
  Write(dump_, dumpFileName_, dumpPending_, text);
  // While holding, FlushFiles or CloseDumpFile passes the copy on; copying here too would give the
  // text twice.
  if (dumpCopy && !holding_) dumpCopy(text);
}

void Core::ShowAndLog(std::string_view text) {
  Screen(text);
  Dump(text);
}

void Core::Was(std::string_view text) { Write(was_, kWasName, wasPending_, text); }
void Core::Wahn3(std::string_view text) { Write(wahn3_, kWahn3Name, wahn3Pending_, text); }

void Core::PressEsc(std::string_view message) {
  if (pressEsc) pressEsc(message);
  else Screen(std::string(message) + "\r\n");
}

void Core::CloseDump() { CloseDumpFile(); }

// Continues the file after CloseDump without another session line. Does nothing before the first
// OpenDumpFile, which sets the name, or while the file is open.
void Core::ReopenDump() {
  if (dumpFileName_.empty() || dump_.isOpen()) return;
  if (!dump_.OpenAppend(dumpFileName_)) throw FileError(dumpFileName_, dump_.error());
  Hold(dump_, dumpFileName_);
}

std::string Core::TimeOfDay() { return timeOfDay ? timeOfDay() : "00:00:00"; }

}  // namespace multifit
