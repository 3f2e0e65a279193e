/*
 * Runs the fits without a user: command-line arguments become BatchOptions, and RunBatch drives a
 * Core through loading, fitting and writing, class by class. BatchLoadDialog stands in for the
 * menu's questions, so the same ClassLoader serves here. RunBatch compares the output names with
 * the files it reads before it opens anything for writing. Dump and result lines are held and
 * flushed once per class, while the CSV rows gather in memory until the end. File errors arrive as
 * FileError exceptions and end in exit code 2.
 */
#include "multifit/core/batch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "common/csv.h"
#include "common/format.h"
#include "common/inorder.h"
#include "common/sysfile.h"
#include "multifit/core/core.h"
#include "multifit/core/files.h"
#include "multifit/core/loadclass.h"
#include "multifit/core/rateplot.h"
#include "multifit/core/results.h"

namespace multifit {

namespace {

// The whole text must be a number: "12x" stops at the x and is refused. A value too large for long
// comes back from strtol as the largest long, which the range check refuses as long as hi is
// smaller. v may be overwritten even when the result is false, so callers use it only on true.
bool ToInt(const std::string& s, long lo, long hi, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return *end == '\0' && v >= lo && v <= hi;
}

// Without --window, the window the load will take and where it comes from: fir_pT.env, or the
// built-in default when there is none (nothing when the file cannot be read: the load stops).
std::string WindowLine() {
  // w keeps its built-in values when the file is missing, so both cases can print from the same
  // selection.
  PtWindows w;
  std::string text, why;
  const common::ReadStatus st = common::ReadRegularFile(kPtEnvName, text, &why, kPtEnvMaxBytes);
  std::string from;
  if (st == common::ReadStatus::missing) from = ": the built-in default (no fir_pT.env)";
  else if (st == common::ReadStatus::ok && ParsePtEnv(text, w).empty()) from = std::string(" from ") + kPtEnvName;
  else return {};
  std::ostringstream l;
  const SelectionWindow& s = w.selection;
  l << "window " << s.pLow << "," << s.pHigh << "," << s.Tlow << "," << s.Thigh << " (mbar, K)" << from << "\n";
  return l.str();
}

// The answers of the load: the batch's options, or the defaults the menu would propose.
class BatchLoadDialog : public LoadDialog {
 public:
  BatchLoadDialog(const BatchOptions& o, Core& core) : o_(o), core_(core) {}
  // Yes only to the question for the next class, which lets NextClass go on; every other question
  // gets no.
  bool AskYesNo(std::string_view q, bool) override { return q == kNextClassQuestion; }
  std::string EditLine(std::string_view, std::string_view) override { return o_.file; }
  float ReadReal(std::string_view prompt, float def) override {
    if (!o_.window) return def;
    const SelectionWindow& w = *o_.window;
    // The prompts are told apart by their exact text, padding blanks included. A changed prompt in
    // the loader would fall through to Thigh.
    if (prompt == "pLow ") return w.pLow;
    if (prompt == "pHigh") return w.pHigh;
    if (prompt == "Tlow ") return w.Tlow;
    return w.Thigh;
  }
  int16_t ReadMr(std::string_view, int16_t def) override { return o_.from ? *o_.from : def; }
  // Without --window the file is the window: one that cannot be read stops the run rather than
  // fitting the class of another window.
  void PtEnvUnreadable(const std::string& why) override {
    // With --window the bounds come from the options, so an unreadable file does not matter and
    // the load goes on.
    if (!o_.window) throw FileError(kPtEnvName, why);
  }
  void Write(std::string_view) override {}
  void ShowAndLog(std::string_view t) override { core_.ShowAndLog(t); }
  void Dump(std::string_view t) override { core_.Dump(t); }
  bool KeyWaiting() override { return false; }
  void DiscardKeys() override {}
  // The exception leaves the loader and is caught at the end of RunBatch, which reports it and
  // returns 2.
  [[noreturn]] void Fatal(const std::string& file, const std::string& error) override { throw FileError(file, error); }

 private:
  // Both are references: the options and the core must outlive the dialog.
  const BatchOptions& o_;
  Core& core_;
};

}  // namespace

// perCurve is left alone when the text is neither of the two words.
bool ParseBgModel(std::string_view text, bool& perCurve) {
  if (text == "subtracted") perCurve = false;
  else if (text == "per-curve") perCurve = true;
  else return false;
  return true;
}

// Returns an empty string on success, otherwise the message for the user. The options are
// collected in a local copy and reach out only at the end, so a bad command line leaves the
// caller's options untouched.
std::string ParseBatchArgs(const std::vector<std::string>& args, BatchOptions& out) {
  BatchOptions o;
  static const std::set<std::string> options{"--batch", "--window", "--from",      "--do",  "--start",
                                             "--dump",  "--classes", "--csv", "--csv-curves", "--bg",
                                             "--jobs"};
  std::set<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A second value would silently win over the first: say so instead.
    if (options.count(a) != 0 && !given.insert(a).second) return a + " given twice";
    std::string v;
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it as an option. False when the option is the last argument.
    auto value = [&] {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (a == "--batch") {
      if (!value() || v.empty()) return "--batch needs a decay file";
      o.file = v;
    } else if (a == "--window") {
      // A missing value becomes an empty list and so gets the same message as a wrong number of
      // items. The negated comparisons further down refuse equal bounds, such as 96,96, along with
      // reversed ones.
      std::vector<std::string> items = value() ? common::SplitList(v) : std::vector<std::string>{};
      SelectionWindow w;
      if (items.size() != 4 || !common::ToReal(items[0], w.pLow) || !common::ToReal(items[1], w.pHigh) ||
          !common::ToReal(items[2], w.Tlow) || !common::ToReal(items[3], w.Thigh))
        return "--window needs PLOW,PHIGH,TLOW,THIGH";
      // The bounds are strict: a window whose low bound is not below its high one takes nothing.
      if (!(w.pLow < w.pHigh) || !(w.Tlow < w.Thigh))
        return "--window holds nothing: PLOW must be below PHIGH and TLOW below THIGH";
      o.window = w;
    } else if (a == "--from") {
      long mr;
      if (!value() || !ToInt(v, 0, common::kMaxId, mr)) return "--from needs an MR number 0..999";
      o.from = static_cast<int16_t>(mr);
    } else if (a == "--do") {
      if (!value()) return "--do needs a list of efit, kfit, ug";
      // The list given replaces the default steps instead of adding to them. Order and repeats are
      // kept: efit,kfit,efit runs three steps.
      o.steps.clear();
      for (const std::string& s : common::SplitList(v)) {
        if (s == "efit") o.steps.push_back(BatchStep::EFit);
        else if (s == "kfit") o.steps.push_back(BatchStep::KFit);
        else if (s == "ug") o.steps.push_back(BatchStep::Ug);
        else return "unknown step: " + s + " (efit, kfit, ug)";
      }
      if (o.steps.empty()) return "--do needs at least one of efit, kfit, ug";
    } else if (a == "--start") {
      if (!value() || v.empty()) return "--start needs a start-point file";
      o.startFile = v;
    } else if (a == "--dump") {
      if (!value() || v.empty()) return "--dump needs a file name";
      o.dumpName = v;
    } else if (a == "--classes") {
      long n;
      if (!value()) return "--classes needs a number or all";
      // 0 stands for all classes inside the program. The lower limit of 1 for a typed number keeps
      // "--classes 0" from meaning that by accident.
      if (v == "all") o.classes = 0;
      else if (ToInt(v, 1, 1000000, n)) o.classes = static_cast<int>(n);
      else return "--classes needs a number of at least 1, or all";
    } else if (a == "--csv") {
      if (!value() || v.empty()) return "--csv needs a file name";
      o.csvName = v;
    } else if (a == "--csv-curves") {
      if (!value() || v.empty()) return "--csv-curves needs a file name";
      o.curvesName = v;
    } else if (a == "--plot") {
      if (!value() || v.empty()) return "--plot needs a folder";
      o.plotDir = v;
    } else if (a == "--bg") {
      if (!value() || !ParseBgModel(v, o.bgPerCurve)) return "--bg needs subtracted or per-curve";
    } else if (a == "--jobs") {
      if (!value() || !common::ParseJobs(v, o.jobs)) return common::kJobsNeeds;
    } else {
      return "unknown argument: " + a;
    }
  }
  // Checked after the loop because --batch may stand anywhere among the arguments.
  if (o.file.empty()) return "--batch needs a decay file";
  out = o;
  return {};
}

// The option names and exit codes are repeated here by hand, so a change to ParseBatchArgs or
// RunBatch needs one here too.
std::string UsageText() {
  return "usage: multifit                 interactive: menus, plots, files\n"
         "       multifit --batch FILE [options]\n"
         "\n"
         "Batch mode loads the pT class of the decay file FILE as \" pT-Klasse einlesen\" does\n"
         "(without the overview), runs the fit steps on it exactly as the menu items do, and\n"
         "prints the lines it writes to the dump file (appended, like was.txt and wahn3.txt, in\n"
         "the current directory: FILE's name with .dmp, or --dump). FILE's own folder is only\n"
         "read. No output may be FILE. fir_fnam.env is not read, fir_pT.env not written.\n"
         "Exit code 0 when every fit converged, 1 when one did not (or a kFit did not determine\n"
         "its parameters), no class was loaded or a damaged decay ended the file early, 2 for a\n"
         "bad command line, an unreadable file\n"
         "(also fir_pT.env when it gives the window) or a file that cannot be written.\n"
         "\n"
         "  --window PLOW,PHIGH,TLOW,THIGH  selection window in mbar and K (default: fir_pT.env\n"
         "                       when present, else 96,104,298,305)\n"
         "  --from MR            first MR number (default: the file's first decay)\n"
         "  --do STEPS           comma list of efit, kfit, ug, run in order (default efit,kfit);\n"
         "                       a kFit's result is kept for the steps after it\n"
         "  --start FILE.pkt     start-point file (default: the built-in start point)\n"
         "  --dump NAME          the dump file (default: FILE's name with .dmp, here)\n"
         "  --classes N|all      N classes in all: after the first, the next-class shortcut\n"
         "                       (default 1; all: to the end of the file)\n"
         "  --csv NAME           also the results as CSV, a row per class (written anew at\n"
         "                       the end of the run; see README)\n"
         "  --csv-curves NAME    the same, a row per curve\n"
         "  --plot DIR           the rate plot of each class (w1, w2 against [R] with the\n"
         "                       kFit's lines) as DIR/rates_DISK_MR.png and .svg\n"
         "  --bg subtracted|per-curve  the kFit takes the background acquire subtracted as\n"
         "                       exact (default), or fits a background per curve with the\n"
         "                       decay's last channel as its constraint (FPK_KFIT_BG in the menu)\n"
         "  --jobs N             the curves of each class on N threads (default: one for each\n"
         "                       core): their eFits and the kFit's sums; the classes one after\n"
         "                       the other. The output is the same for every N\n"
         "  --help               this text\n"
         "  --version            the version\n";
}

// The folder is cut off so that the dump lands in the current directory and not beside the input:
// /data/a.dec gives a.dmp.
std::string BatchDumpName(const BatchOptions& o) {
  if (!o.dumpName.empty()) return o.dumpName;
  const size_t slash = o.file.find_last_of('/');
  return WithExtension(slash == std::string::npos ? o.file : o.file.substr(slash + 1), "dmp");
}

// Returns 0, 1 or 2 as the usage text says, or 128 plus the signal number when stopSignal reports
// one. The checks of the names come before the dump and result files are opened, so a refused run
// has appended nothing to them.
int RunBatch(const BatchOptions& o, FitDriver& driver, const BatchClock& clock, std::ostream& out,
             std::ostream& err, const std::function<void(const common::ChannelLayout&)>& useLayout) {
  Core core(driver);
  driver.bgPerCurve = o.bgPerCurve;
  driver.jobs = common::JobsOrCores(o.jobs);
  if (useLayout) useLayout(core.dec.layout());
  // The dump's text without its CRs, a stretch between two at a time (not a call per character).
  core.dumpCopy = [&out](std::string_view t) {
    // "ab\r\ncd" goes out as "ab" and then "\ncd". Without a further CR the stretch ends at the
    // end of the text, and from lands one past it, which ends the loop.
    for (size_t from = 0; from < t.size();) {
      const size_t cr = std::min(t.find('\r', from), t.size());
      out.write(t.data() + from, static_cast<std::streamsize>(cr - from));
      from = cr + 1;
    }
  };
  core.screen = [](std::string_view) {};
  core.decMessages = [&err](std::string_view line) { err << line << "\n"; };
  core.pressEsc = [&err](std::string_view m) { err << m << "\n"; };
  core.timeOfDay = clock.timeOfDay;
  core.env.decReadName = o.file;
  // The decay file first: a run that cannot read it writes nothing.
  {
    // The probe has a silent message handler, so a file that opens prints nothing here and
    // core.dec is left for the loader to open.
    common::DecReader probe([](common::DecMsg, std::string_view) {});
    if (!probe.Open(o.file)) {
      if (common::ProbeRegularFile(o.file) == common::ReadStatus::missing) {
        err << "multifit: " << o.file << " not found\n";
      } else {
        // Opened again only for its messages, which core.decMessages sends to err.
        core.dec.Open(o.file);  // the reader says what is wrong with it
        err << "multifit: no decay in " << o.file << "\n";
      }
      return 2;
    }
  }
  const std::string dumpName = BatchDumpName(o);
  // What the run appends to would corrupt the decay file it reads (and be read as its decays).
  for (const std::string& name : {dumpName, std::string(kWasName), std::string(kWahn3Name)}) {
    if (common::SameFile(name, o.file)) {
      err << "multifit: " << (name == dumpName ? "the dump file " : "") << name << " is the input file\n";
      return 2;
    }
  }
  // Nor may the dump be another file the run reads or appends to.
  for (const std::string& other : {std::string(kWasName), std::string(kWahn3Name), o.startFile, std::string(kPtEnvName)}) {
    // startFile is empty when the built-in start point is used, so there is nothing to compare.
    if (!other.empty() && common::SameFile(dumpName, other)) {
      err << "multifit: the dump file " << dumpName << " is " << other << "\n";
      return 2;
    }
  }
  // Tables and plots replace their files: never one the run reads or appends to.
  const auto clash = [&](const std::string& name) -> std::string {
    for (const std::string& other : {o.file, o.startFile, dumpName, std::string(kWasName),
                                     std::string(kWahn3Name), std::string(kPtEnvName)}) {
      if (!other.empty() && common::SameFile(name, other)) return other == o.file ? "the input file" : other;
    }
    return {};
  };
  const std::pair<std::string, std::string> tables[] = {{o.csvName, "--csv"}, {o.curvesName, "--csv-curves"}};
  for (const auto& [name, what] : tables) {
    if (const std::string c = name.empty() ? "" : clash(name); !c.empty()) {
      err << "multifit: " << what << " " << name << " is " << c << "\n";
      return 2;
    }
  }
  // A failed plot does not stop the run: the fits go on, and finish turns the exit code into 2.
  bool plotFailed = false;
  // The rate plot of the class just fitted, as PNG and SVG.
  const auto plot = [&](int classNo) {
    std::error_code ec;
    std::filesystem::create_directories(o.plotDir, ec);
    // The test is whether the folder is there now, not whether creating it worked. The message for
    // a missing folder comes once, not again for each class.
    if (!std::filesystem::is_directory(o.plotDir)) {
      if (!plotFailed) err << "multifit: --plot " << o.plotDir << ": " << (ec ? ec.message() : "not a folder") << "\n";
      plotFailed = true;
      return;
    }
    // Curves count from 1 to curveCount, so a class must be loaded before this is called.
    const CurveEntry& first = core.mem.curve(1);
    const CurveEntry& last = core.mem.curve(core.mem.curveCount);
    // Named after the first decay of the class: disk 3, MR 17 gives rates_3_17.png and
    // rates_3_17.svg.
    const std::string base = o.plotDir + "/rates_" + std::to_string(first.decay.diskNr) + "_" + std::to_string(first.decay.mrNr);
    const figure::Figure f = RatePlot(core.mem, core.ps, "Class " + std::to_string(classNo) + ": decays " +
        common::TrimLeft(common::FormatDecayId(first.decay.diskNr, first.decay.mrNr)) + " to " +
        common::TrimLeft(common::FormatDecayId(last.decay.diskNr, last.decay.mrNr)));
    for (const char* ext : {".png", ".svg"}) {
      const std::string name = base + ext;
      // The branches below run in order and the first obstacle fills why. Only a file that was
      // written reaches the continue; everything else falls to the message. One format failing
      // does not keep the other from being tried.
      std::string bytes, why;
      if (const std::string c = clash(name); !c.empty()) why = name + ": is " + c;
      else if (o.renderer == nullptr) why = name + ": no renderer";
      else if (!(ext[1] == 'p' ? o.renderer->Png(f, bytes, why) : o.renderer->Svg(f, bytes, why))) why = name + ": " + why;
      else if (common::WriteFileAtomic(name, bytes, &why)) continue;
      err << "multifit: " << why << "\n";
      plotFailed = true;
    }
  };
  // clash does not know the names of the two tables, so they are compared with each other here.
  // Otherwise the second one written would replace the first.
  if (!o.csvName.empty() && common::SameFile(o.csvName, o.curvesName)) {
    err << "multifit: --csv and --csv-curves name the same file\n";
    return 2;
  }
  // The tables start with their header, so a run that loads no class but ends through finish still
  // writes them, without rows.
  std::string classCsv = common::CsvHeader(kClassColumns), curveCsv = common::CsvHeader(kCurveColumns);
  // The rows of the classes done, written whole at every end of the run.
  auto finish = [&](int code) {
    if (plotFailed) code = 2;
    for (const auto& [name, text] : {std::pair{o.csvName, &classCsv}, std::pair{o.curvesName, &curveCsv}}) {
      std::string why;
      if (name.empty() || common::WriteFileAtomic(name, *text, &why)) continue;
      err << "multifit: " << why << "\n";
      code = 2;
    }
    return code;
  };
  try {
    // Without --start the default StartPoint is applied as it stands.
    StartPoint p;
    if (!o.startFile.empty()) {
      if (const std::string why = ReadStartPointFile(o.startFile, p); !why.empty()) {
        err << "multifit: " << why << "\n";
        return 2;
      }
    }
    core.ApplyStartPoint(p);
    if (!o.window) out << WindowLine();
    core.OpenDumpFile(dumpName, clock.day, clock.month, clock.year);
    core.OpenResultFiles();
    // From here the lines wait until FlushFiles, so each way out of the class loop must flush or
    // close the files.
    core.HoldFiles();  // each class's lines in one write to each file

    BatchLoadDialog ask(o, core);
    ClassLoader load(core.mem, core.dec, core.env.decReadName, ask);
    load.writePtEnv = false;
    int code = 0;
    bool damaged = false;  // a damaged decay ended the file early
    // Asked before each class and before each step, so a fit that has begun runs to its end first.
    // Signal 2 gives code 130, which replaces an earlier 1.
    auto stopped = [&] {
      const int sig = o.stopSignal ? o.stopSignal() : 0;
      if (sig == 0) return false;
      err << "multifit: stopped by signal " << sig << "\n";
      code = 128 + sig;
      return true;
    };
    for (int done = 0; (o.classes == 0 || done < o.classes) && !stopped(); ++done) {
      // The first class comes from the full load, the later ones from the next-class shortcut,
      // which builds on what Run set up.
      LoadOutcome r = done == 0 ? load.Run() : load.NextClass();
      // Gathered over all loads, because the state of the reader is looked at again only after the
      // loop.
      damaged = damaged || core.dec.damaged();
      if (r == LoadOutcome::NoFile) {
        err << "multifit: no decay in " << o.file << "\n";
        core.FlushFiles();
        return 2;
      }
      if (r == LoadOutcome::NoMoreCurves) break;
      // The kFit of the class before must not count for this one: the steps, the plot and the CSV
      // rows all read core.ps.
      core.ps.kFitValid = false;
      core.ps.lastKFit = KFitSummary{};
      if (r != LoadOutcome::Loaded) {
        // Finding no class is an error only at the first load. Later it just means that the file
        // has no more to give, and the code stays as it is.
        if (done == 0) {
          err << "multifit: no decay inside the window\n";
          code = 1;
        }
        break;
      }
      for (BatchStep s : o.steps) {
        if (stopped()) break;
        FitOutcome f = s == BatchStep::EFit ? core.EFitItem() : s == BatchStep::KFit ? core.KFitItem() : core.UgFitItem();
        // The 1 sticks, but the remaining steps still run, and so do the classes after this one.
        if (f != FitOutcome::Converged) code = 1;
      }
      // Flushed after each class, so that a later failure does not cost the lines of the classes
      // already done.
      core.FlushFiles();
      if (!o.plotDir.empty()) plot(done + 1);
      common::AppendCsvRow(classCsv, kClassColumns, MakeClassResult(o.file, done + 1, core.mem, core.ps));
      for (int c = 1; c <= core.mem.curveCount; ++c)
        common::AppendCsvRow(curveCsv, kCurveColumns, MakeCurveResult(o.file, done + 1, core.mem.curve(c), core.dec.layout(), core.ps));
      // A stop between steps leaves only the inner loop, so the class still gets its flush, plot
      // and rows. Leaving here keeps the loop condition from asking again and printing the message
      // twice.
      if (code > 128) break;
    }
    // Closed inside the try, so that a FileError raised while the last lines are written is still
    // reported below.
    core.CloseResultFiles();
    core.CloseDumpFile();
    out << std::flush;
    // The decays after a damaged one could not be read: the run is not complete.
    if (damaged && code == 0) code = 1;
    return finish(code);
  } catch (const FileError& e) {
    // What was done before the failure is still written where it can be.
    try {
      // The same file may well fail again here. That second error is dropped so that the message
      // names the first one, and finish still writes the rows gathered so far.
      core.FlushFiles();
    } catch (const FileError&) {
    }
    err << "multifit: " << e.file << ": " << e.error << "\n";
    return finish(2);
  }
}

}  // namespace multifit
