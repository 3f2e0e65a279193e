/*
 * Chooses a name for the rest of an interrupted batch file and writes that rest, headed by the
 * resume line, to a scratch file and then to the chosen name.
 */
#include "acquire/resume.h"

#include <algorithm>

namespace acquire {

std::string RstName(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a directory: a.b/run becomes a.b/run.rst.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? name.substr(0, dot) : name) + ".rst";
}

std::string FreeRstName(const std::string& name, const std::vector<std::string>& taken, int level) {
  auto used = [&](const std::string& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
  std::string rst = RstName(name);
  if (!used(rst)) return rst;
  const std::string base = rst.substr(0, rst.size() - 4);
  // With run.rst taken and level 3, run_3.rst is tried first, then run_4.rst.
  for (int n = level;; ++n) {
    rst = base + "_" + std::to_string(n) + ".rst";
    if (!used(rst)) return rst;
  }
}

bool SaveRemainder(const std::string& rstName, std::string_view resumeLine, std::string_view rest, std::string* why,
                   common::SysFiles& fs) {
  std::string text(resumeLine);
  text += "\r\n";
  text += rest;
  std::string err;
  // A failure here returns before rstName is touched.
  if (!common::WriteFileAtomic(kScratchName, text, &err, fs)) {
    if (why) *why = err;
    return false;
  }
  if (!common::WriteFileAtomic(rstName, text, &err, fs)) {
    if (why) *why = err;
    return false;
  }
  return true;
}

}  // namespace acquire
