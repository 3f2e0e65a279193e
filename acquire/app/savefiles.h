// The output files of an experiment series and the shell command: SaveOpen chooses the decay
// file (".dec") and its protocol (".prt") beside it, SaveMeas appends the last decay, and
// DosBefehl runs a command line or a shell with the protocol closed meanwhile.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/commands/commands.h"
#include "acquire/shared/measstate.h"
#include "common/decfile.h"
#include "kit/shell.h"

namespace acquire {

class Frame;

struct OutputFiles {
  common::DecWriter& dec;  // the series' decay file
  common::DecayRecord& rec;   // diskNr and mrNr: the next decay to save
  MeasState& measState;       // Nothing to save, Complete (savable) or Saved
  int16_t rawChannels;        // the scaler's layout; files of another layout are refused
  std::vector<std::string>& decMessages;  // what the decay-file unit said, collected by its sink
  std::function<void(const std::string& fileItem)> showFiles;  // menu texts changed ("" keeps the file item)
  common::SysFiles& fs;       // the output files' system calls
  // The decay file of the series, held for the session so that a second acquire on the same
  // name is refused at SaveOpen (decsum or decayfit appending meanwhile are not hindered).
  std::unique_ptr<common::OutFile> held;
};

// "save " + the identifier of the next decay.
std::string SaveItemText(const common::DecayRecord& rec);

CommandOutcome SaveOpen(Frame& f, OutputFiles& o);
// An error when a measured decay could not be saved (it names the decay); the decay stays
// savable, and the next SaveMeas opens the decay file again.
CommandOutcome SaveMeas(Frame& f, OutputFiles& o);
// Logs the command line before it runs it.
CommandOutcome DosBefehl(Frame& f, kit::Shell& shell);

}  // namespace acquire
