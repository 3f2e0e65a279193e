// The protocol: the lines of one executed command, time texts, the screen copy, and the
// protocol file (".prt", appended through the file seam).
//
//   for (auto& l : acquire::ProtocolLines("SollSweeps", "20", "", "")) window.add(l);
//   acquire::ProtocolFile prt;  prt.Open("run1.prt");  prt.AppendLine("SollSweeps 20");
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/sysfile.h"
#include "kit/clock.h"

namespace acquire {

// Characters of a protocol line (a message or result is cut to it too) and of a command's name
// or argument in it.
inline constexpr size_t kProtocolLineWidth = 80;
inline constexpr size_t kArgumentWidth = 40;

// The lines a command leaves: name + " " + argument, then " [Fehler: " + error + "]" and
// " [" + status + "]"; a remark that would make the line 78 characters or longer starts a line
// of its own, as does every remark after a ":" argument (it reads back as the rest of its line).
// Nothing for a command without argument, error or result.
std::vector<std::string> ProtocolLines(std::string_view name, std::string_view arg, std::string_view err,
                                       std::string_view status);

// "5.3. 9:07": day, month, hour without padding, minutes in two digits.
std::string TimeStamp(const kit::DateTime& t);
// Hours of the day as a decimal number.
float TimeOfDayHours(const kit::DateTime& t);

// The screen copy written to the protocol file: name + " [", each non-empty row (first 79
// characters, blanks stripped) on a line of its own, then " ]" (CR LF line ends).
std::string ScreenCopyText(std::string_view name, const std::vector<std::string>& rows);

// The protocol file, open for appending. Every line goes to disk as it is written (CR LF).
class ProtocolFile {
 public:
  explicit ProtocolFile(common::SysFiles& fs = common::RealSysFiles())
      : out_(std::make_unique<common::OutFile>(fs)) {}
  bool Open(const std::string& path);  // appends, creates the file when missing
  void Close();
  // Closes this file and goes on in other's open file (other is left closed).
  void TakeOver(ProtocolFile& other);
  bool isOpen() const { return out_->isOpen(); }
  const std::string& path() const { return path_; }
  bool AppendLine(std::string_view line);
  bool AppendText(std::string_view text);  // as it stands
  const std::string& error() const { return error_; }  // of the last failed call
  bool failed() const { return failed_; }  // some write failed since the program started

 private:
  std::unique_ptr<common::OutFile> out_;
  std::string path_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace acquire
