/*
 * Turns the words of a command line into BatchOptions in one pass from left to right. An option
 * that takes a value consumes the next word whatever it looks like, and when repeated it replaces
 * its earlier value. Results collect in a local copy that reaches the caller only after the last
 * check, so an error, returned as a message, leaves out untouched; an empty string means success.
 * File names derived from the decay file wait for the end of the loop, because --batch may come
 * anywhere.
 */
#include "decayfit/files/batchargs.h"

#include <cmath>
#include <cstdlib>

#include "common/format.h"
#include "common/inorder.h"

namespace decayfit {

namespace {

bool ToMr(const std::string& s, int16_t& v) {
  long double x;
  // The range is tested before the cast, so a number too large for long never reaches it.
  // Comparing with the truncated value rejects fractions: 12.5 is cut to 12 and differs.
  if (!common::ToReal(s, x) || x < 0 || x > 999 || x != static_cast<long>(x)) return false;
  v = static_cast<int16_t>(x);
  return true;
}

}  // namespace

std::string ParseBatchArgs(const std::vector<std::string>& args, BatchOptions& out) {
  BatchOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Captures i by reference: taking a value also moves the outer loop past it. With no word
    // left, v and i stay as they were.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--batch") {
      if (!value(o.file)) return "--batch needs a decay file";
    } else if (a == "--mr") {
      if (!value(v)) return "--mr needs FROM-TO or a single MR number";
      size_t dash = v.find('-');
      // "3-17" splits at index 1 into "3" and "17". Without a dash, substr(0, npos) yields the
      // whole text, so "12" becomes the range 12 to 12.
      std::string from = v.substr(0, dash), to = dash == std::string::npos ? v : v.substr(dash + 1);
      if (!ToMr(from, o.mrFrom) || !ToMr(to, o.mrTo) || o.mrFrom > o.mrTo) return "bad MR range: " + v;
    } else if (a == "--start") {
      if (!value(v)) return "--start needs seven values";
      std::vector<std::string> items = common::SplitList(v);
      // Element 0 stays zero; the seven values go into 1..7, the numbering the model uses.
      std::array<long double, 8> p{};
      if (items.size() != 7) return "--start needs seven values I1,w1,I2,w2,I3,w3,ug";
      for (size_t j = 0; j < 7; ++j)
        if (!common::ToReal(items[j], p[j + 1])) return "bad start value: " + items[j];
      o.start = p;
    } else if (a == "--free") {
      if (!value(v)) return "--free needs a list of parameter names";
      // Starts with every parameter fixed, so the list replaces the default choice instead of
      // adding to it, and "none" simply leaves the array as it is.
      std::array<bool, 8> f{};
      if (v != "none") {
        for (const std::string& name : common::SplitList(v)) {
          int j = 1;
          while (j <= 7 && name != kParamNames[j]) ++j;
          // j reaches 8 only when no name matched.
          if (j > 7) return "unknown parameter: " + name;
          f[static_cast<size_t>(j)] = true;
        }
      }
      o.free = f;
    } else if (a == "--window") {
      if (!value(v)) return "--window needs TANF,TENDE in ms";
      std::vector<std::string> items = common::SplitList(v);
      long double t0, t1;
      // The count is tested first, so items[1] is read only when it exists. Finiteness is tested
      // after narrowing to float: 1e39 is finite as a long double but not as a float.
      if (items.size() != 2 || !common::ToReal(items[0], t0) || !common::ToReal(items[1], t1) ||
          !std::isfinite(static_cast<float>(t0)) || !std::isfinite(static_cast<float>(t1)))
        return "bad window: " + v;
      o.tAnfMs = static_cast<float>(t0);
      o.tEndeMs = static_cast<float>(t1);
    } else if (a == "--jobs") {
      if (!value(v) || !common::ParseJobs(v, o.jobs)) return common::kJobsNeeds;
    } else if (a == "--save") {
      o.save = true;
    } else if (a == "--prot") {
      if (!value(o.protName)) return "--prot needs a file name";
    } else if (a == "--upd") {
      if (!value(o.updName)) return "--upd needs a file name";
    } else if (a == "--csv") {
      // An empty name is refused here because no default replaces it, unlike --prot and --upd,
      // where it falls back to the name derived below.
      if (!value(o.csvName) || o.csvName.empty()) return "--csv needs a file name";
    } else {
      return "unknown argument: " + a;
    }
  }
  if (o.file.empty()) return "--batch needs a decay file";
  if (o.protName.empty()) o.protName = common::WithExtension(o.file, "eft");
  if (o.updName.empty()) o.updName = common::WithExtension(o.file, "upd");
  out = o;
  return {};
}

// The defaults quoted in this text are plain literals, so a default changed elsewhere must be
// changed here by hand.
std::string UsageText() {
  return "usage: decayfit                 interactive: menus, plots, files\n"
         "       decayfit --batch FILE [options]\n"
         "\n"
         "Batch mode fits every decay of the decay file FILE exactly as the menu item\n"
         "\" Startwerte/Fitlauf\" would and prints one line per decay: the result line when\n"
         "the fit converged, otherwise the decay's identifier, \": \" and the message.\n"
         "Exit code 0 when every fit converged, 1 when one did not or a damaged decay ended\n"
         "the file early, 2 for a bad command line, an unreadable decay file, or a result\n"
         "file that is the decay file or cannot be written (the run stops there).\n"
         "\n"
         "  --mr FROM-TO         only decays with MR numbers FROM..TO (or a single number)\n"
         "  --start I1,w1,I2,w2,I3,w3,ug\n"
         "                       start point in counts/s per sweep and 1/s\n"
         "                       (default 200000,6,0,10,0,3,0)\n"
         "  --free LIST          free parameters by name, e.g. I1,w1,ug (the default), or none\n"
         "  --window TANF,TENDE  fit window in ms (default 2,9999)\n"
         "  --save               also write what \" Ergebnis sichern\" writes: the result line\n"
         "                       to the protocol, the background-corrected decay, wahn.txt\n"
         "                       and tpl.txt (results of fits that did not converge are not\n"
         "                       saved; their messages go to the protocol)\n"
         "  --prot NAME          protocol file for --save (default FILE with .eft)\n"
         "  --upd NAME           corrected-decay file for --save (default FILE with .upd)\n"
         "  --csv NAME           also the results as CSV, one row per decay (written anew\n"
         "                       at the end of the run; see README)\n"
         "  --jobs N             fit on N threads (default: one for each core); the output\n"
         "                       is the same for every N\n"
         "  --help               this text\n"
         "  --version            the version\n";
}

}  // namespace decayfit
