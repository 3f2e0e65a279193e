// The state of one multifit run and the parts of its menu items that need no screen: the curve
// memory, the decay reader, the parameters and flags, the settings kept in fir_fnam.env, the
// dump file, was.txt and wahn3.txt, and the fit items. The menu program and the batch mode both
// run on it.
//
//   multifit::Core core(driver);
//   core.screen = [&](std::string_view t) { ... };   // console text; none in batch mode
//   core.OpenDumpFile("run.dmp", 2, 1, 2026);         // throws FileError when it cannot
//   core.KFitItem();
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/decfile.h"
#include "common/sysfile.h"
#include "multifit/curves/curves.h"
#include "multifit/core/files.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

// A file of the program could not be opened or written; the program reports it and ends.
// error is the reason without the file's name (the file seam's texts begin with it).
struct FileError : std::runtime_error {
  FileError(std::string f, const std::string& e)
      : std::runtime_error(f + ": " + Reason(f, e)), file(std::move(f)), error(Reason(file, e)) {}
  std::string file, error;

 private:
  static std::string Reason(const std::string& f, const std::string& e) {
    const std::string prefix = f + ": ";
    return e.compare(0, prefix.size(), prefix) == 0 ? e.substr(prefix.size()) : e;
  }
};

class Core : public FitIo {
 public:
  // fs: the file seam of the dump file, was.txt and wahn3.txt.
  explicit Core(FitDriver& driver, common::SysFiles& fs = common::RealSysFiles());
  ~Core() override;

  CurveMemory mem;
  common::DecReader dec;
  ParamState ps;
  EnvSettings env;  // names (the decay file's as last asked) and display constants
  FitDriver& driver;

  std::function<void(std::string_view)> screen;    // console text
  std::function<void(std::string_view)> decMessages;  // the decay reader's messages; else the screen
  std::function<void(std::string_view)> dumpCopy;  // everything the dump file receives (batch: stdout)
  std::function<std::string()> timeOfDay;          // "HH:mm:ss"
  std::function<void(std::string_view)> pressEsc;  // a message the user acknowledges
  fitcore::FitHooks* hooks = nullptr;

  // The dump file: the stored name, or the decay file's name with "dmp" when that is no file.
  std::string ProposedDumpName() const;
  void OpenDumpFile(const std::string& name, int day, int month, int year);  // appends the session line
  void OpenResultFiles();  // was.txt and wahn3.txt, appending
  void CloseResultFiles();
  void CloseDumpFile();
  bool dumpOpen() const { return dump_.isOpen(); }
  // Why name may not be read as the decay file: it leads to a file the program writes (the open
  // dump file, was.txt, wahn3.txt, fir_pT.env, fir_fnam.env; by device and inode). Empty: it may.
  std::string RefusedAsInput(const std::string& name) const;
  // Why name may not be written as a further output: it is the decay file, or one of the above.
  std::string RefusedAsOutput(const std::string& name) const;
  // For a batch run: the three files stay locked until they are closed, and what they receive
  // is kept until FlushFiles, which gives each file its part in one write (and dumpCopy the
  // dump's). Closing a file flushes it first.
  void HoldFiles();
  void FlushFiles();

  // Start-point values 1..7 and the kFit flags; ug (params[9]) becomes 0.
  void ApplyStartPoint(const StartPoint& p);
  StartPoint CurrentStartPoint() const;  // always the kFit flag set

  // The fit items without their screen dialogues: mode switch, backup, run.
  FitOutcome EFitItem();
  FitOutcome KFitItem();  // the result is kept; DiscardKFit undoes it
  FitOutcome UgFitItem();
  void DiscardKFit();

  // FitIo
  void Screen(std::string_view text) override;
  void Dump(std::string_view text) override;
  void ShowAndLog(std::string_view text) override;
  void Was(std::string_view text) override;
  void Wahn3(std::string_view text) override;
  void PressEsc(std::string_view message) override;
  void CloseDump() override;
  void ReopenDump() override;
  std::string TimeOfDay() override;
  fitcore::FitHooks* Hooks() override { return hooks; }
  FitPlot* Plot() override { return plot; }
  FitPlot* plot = nullptr;  // the menu program's display of the fits

 private:
  void Write(common::OutFile& f, const std::string& name, std::string& pending, std::string_view text);
  // Writes what is pending for f; returns it.
  std::string Flush(common::OutFile& f, const std::string& name, std::string& pending);
  void Hold(common::OutFile& f, const std::string& name);
  common::OutFile dump_, was_, wahn3_;
  std::string dumpFileName_;
  bool holding_ = false;
  std::string dumpPending_, wasPending_, wahn3Pending_;
};

}  // namespace multifit
