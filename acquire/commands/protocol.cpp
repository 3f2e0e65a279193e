#include "acquire/commands/protocol.h"

#include <string>
#include <utility>

#include "common/eingabe_text.h"
#include "common/format.h"

namespace acquire {

namespace {
bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

constexpr size_t kRemarkJoinBelow = 78;  // a remark joins its line while both stay below this
constexpr size_t kScreenCopyWidth = 79;  // characters of a screen row in the protocol's copy

// prefix + text + "]" in at most kProtocolLineWidth characters, read back as one remark: a bracket of text
// that would close it early (or leave it open) becomes a parenthesis, and a cut text keeps the
// closing bracket.
std::string Remark(std::string_view prefix, std::string_view text) {
  std::string t = common::Cut(text, kProtocolLineWidth - common::CharCount(prefix) - 1);
  std::vector<size_t> open;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '[') {
      open.push_back(i);
    } else if (t[i] == ']') {
      if (open.empty()) t[i] = ')';
      else open.pop_back();
    }
  }
  for (size_t i : open) t[i] = '(';
  return std::string(prefix) + t + "]";
}

void AddRemark(std::vector<std::string>& out, std::string& line, const std::string& remark) {
  if (common::CharCount(remark) + common::CharCount(line) < kRemarkJoinBelow) {
    line += remark;
  } else {
    out.push_back(line);
    line = remark;
  }
}
}  // namespace

std::vector<std::string> ProtocolLines(std::string_view name, std::string_view arg, std::string_view err,
                                       std::string_view status) {
  std::vector<std::string> out;
  if (Blank(arg) && err.empty() && status.empty()) return out;  // a command that has nothing to say
  std::string line = common::Cut(std::string(name) + " " + std::string(arg), kProtocolLineWidth);
  // A ":" argument is the rest of its line when read back: remarks go on lines of their own.
  if (arg.starts_with(':') && (!err.empty() || !status.empty())) {
    out.push_back(line);
    line.clear();
  }
  if (!err.empty()) AddRemark(out, line, Remark(" [Fehler: ", err));
  if (!status.empty()) AddRemark(out, line, Remark(" [", status));
  if (!Blank(line)) out.push_back(line);
  return out;
}

std::string TimeStamp(const kit::DateTime& t) {
  const std::string mm = (t.minute < 10 ? "0" : "") + std::to_string(t.minute);
  return std::to_string(t.day) + "." + std::to_string(t.month) + ". " + std::to_string(t.hour) + ":" + mm;
}

float TimeOfDayHours(const kit::DateTime& t) {
  return static_cast<float>(t.hour + t.minute / 60.0 + (t.second + t.hundredths / 100.0) / 3600.0);
}

std::string ScreenCopyText(std::string_view name, const std::vector<std::string>& rows) {
  std::string out = std::string(name) + " [";
  for (const std::string& r : rows) {
    const std::string t = common::Trim(common::Cut(r, kScreenCopyWidth));
    if (!t.empty()) out += "\r\n" + t;
  }
  return out + " ]\r\n";
}

bool ProtocolFile::Open(const std::string& path) {
  Close();
  path_ = path;
  error_.clear();
  if (out_->OpenAppend(path)) return true;
  failed_ = true;
  error_ = out_->error();
  return false;
}

void ProtocolFile::Close() {
  if (out_->isOpen()) {
    if (!out_->Close()) failed_ = true;
  }
}

void ProtocolFile::TakeOver(ProtocolFile& other) {
  Close();
  std::swap(out_, other.out_);
  path_ = other.path_;
  error_.clear();
  failed_ = failed_ || other.failed_;
}

bool ProtocolFile::AppendLine(std::string_view line) { return AppendText(std::string(line) + "\r\n"); }

bool ProtocolFile::AppendText(std::string_view text) {
  if (!out_->isOpen()) return false;
  const int64_t before = out_->size();
  if (out_->Write(text) && out_->Sync()) return true;
  failed_ = true;
  const std::string why = out_->error();
  out_->Truncate(before);  // no half line stays behind
  error_ = why;
  return false;
}

}  // namespace acquire
