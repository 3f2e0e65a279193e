// The remainders of interrupted batch files: their names (the batch file's own name with the
// extension "rst", in the current folder) and RestFiles, which writes them through the file seam
// (first "tmp.", then the .rst; each a new file renamed into place, so a planted link there is
// replaced, never written through) and holds each under an advisory lock while its level
// exists: another run in the same folder finds it in use and keeps its own beside it.
//
//   acquire::RestFiles rest;
//   std::string why, rst = rest.Save(2, "run.bat", "[ESC]", reader.Rest(), {}, &why);  // "run.rst"
//   ...
//   rest.Drop(2);  // level 2 is gone: the lock goes (and a run_N.rst with it)
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/sysfile.h"

namespace acquire {

inline constexpr const char* kScratchName = "tmp.";

// name without its folders, its extension replaced by "rst" (or completed with it, without one).
std::string RstName(const std::string& name);

class RestFiles {
 public:
  explicit RestFiles(common::SysFiles& fs = common::RealSysFiles()) : fs_(fs) {}
  ~RestFiles();  // the locks go; the files stay
  RestFiles(const RestFiles&) = delete;
  RestFiles& operator=(const RestFiles&) = delete;

  // resumeLine and a line end, then rest, into "tmp." and into the rest file of level (1..10):
  // RstName(file), or, when a name of taken, another level or another run holds it, a name
  // beside it ("run_3.rst" for level 3). The name used, or empty (why set) when nothing was
  // saved; an .rst that could not be replaced is left as it was.
  std::string Save(int level, const std::string& file, std::string_view resumeLine, std::string_view rest,
                   const std::vector<std::string>& taken, std::string* why);
  // The level is gone or reads another file now: its lock goes, and a rest file kept beside
  // another's (run_N.rst) is removed, so none stays behind once its level is popped.
  void Drop(int level);
  // Kill: the level's rest file is deleted and its lock goes. False when it was gone already.
  bool Remove(int level, const std::string& name);

 private:
  struct Held {
    int fd = -1;
    std::string name;
    bool beside = false;  // under a name beside RstName of its file
  };
  enum class Claim { ok, inUse, failed };
  Claim ClaimName(const std::string& name, int& fd, bool& created, std::string* why);
  Held& At(int level) { return held_[static_cast<size_t>(level)]; }
  common::SysFiles& fs_;
  std::array<Held, 11> held_;
};

}  // namespace acquire
