// The remainder of an interrupted batch file: its name with the extension "rst", and the file
// itself, written by the program through the file seam (first "tmp.", then the .rst copy),
// both synced to disk before the caller suspends the file.
//
//   std::string rst = acquire::RstName("run.bat");                      // "run.rst"
//   if (!acquire::SaveRemainder(rst, "[ESC]", reader.Rest(), &why)) ...;  // nothing suspended
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/sysfile.h"

namespace acquire {

inline constexpr const char* kScratchName = "tmp.";

// name with its extension replaced by "rst" (or completed with it, without one).
std::string RstName(const std::string& name);
// RstName(name), or, when one of taken uses it, a name beside it that none uses ("run_3.rst"
// for level 3).
std::string FreeRstName(const std::string& name, const std::vector<std::string>& taken, int level);
// resumeLine and a line end, then rest: into "tmp." and into rstName. False (why set) when
// either cannot be written; the .rst is then left as it was.
bool SaveRemainder(const std::string& rstName, std::string_view resumeLine, std::string_view rest, std::string* why,
                   common::SysFiles& fs = common::RealSysFiles());

}  // namespace acquire
