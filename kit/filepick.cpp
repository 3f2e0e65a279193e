/*
 * Lets the user walk a directory tree and pick a file. selectFile splits the mask into a directory
 * and a name pattern, then loops: list reads the directory, a new pick list shows it, and a chosen
 * subdirectory goes through enter to become the next directory read. The loop ends with a chosen
 * file, a cancel or an error.
 */
#include "kit/filepick.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace kit {
namespace fs = std::filesystem;

bool wildcardMatch(std::string_view p, std::string_view n) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star first matches nothing; each later mismatch makes it take one more character and
      // retries the pattern behind it. For "*.dec" against "a.b.dec" the try at the first dot
      // fails on b, the one at the second dot succeeds. Going back to the latest star is enough.
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

namespace {

struct Listing {
  std::vector<std::string> dirs, files;
};

bool list(const std::string& dir, const std::string& pattern, Listing& out) {
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, ec);
  if (ec) return false;
  out = Listing{};
  fs::path abs = fs::absolute(dir.empty() ? "." : dir, ec);
  if (!ec && abs.lexically_normal() != abs.root_path()) out.dirs.push_back("..");
  for (const fs::directory_entry& e : it) {
    std::error_code e2;
    std::string name = e.path().filename().string();
    if (e.is_directory(e2)) {
      // Hidden directories are left out; hidden files that match the pattern are listed.
      if (!name.empty() && name[0] != '.') out.dirs.push_back(name);
    } else if (wildcardMatch(pattern, name)) {
      out.files.push_back(name);
    }
  }
  // Keeps ".." on top, since a name such as "-old" would sort before it.
  std::sort(out.dirs.begin() + (out.dirs.empty() || out.dirs[0] != ".." ? 0 : 1), out.dirs.end());
  std::sort(out.files.begin(), out.files.end());
  return true;
}

std::string enter(const std::string& dir, const std::string& sub) {
  // From "fsel/", "sub" gives "fsel/sub/" and ".." gives "./"; the trailing slash lets a file name
  // be appended directly.
  std::string base = dir.empty() ? "./" : dir;
  std::string joined = (fs::path(base) / sub).lexically_normal().string();
  if (joined.empty() || joined == ".") return "./";
  return joined.back() == '/' ? joined : joined + "/";
}

}  // namespace

FileSelResult selectFile(Screen& s, Keyboard& k, const std::string& mask, const FileSelLayout& layout) {
  size_t slash = mask.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  int16_t initial = 1;
  for (;;) {
    Listing l;
    if (!list(dir, pattern, l)) return {FileSelStatus::Error, {}};
    // Items count from 1: the first nd are directories, the rest files, so with nd = 2 item 3 is
    // files[0].
    const int16_t nd = static_cast<int16_t>(l.dirs.size());
    PickList p(s, k, layout.outer, layout.colors, layout.header.empty() ? " " + dir + pattern + " " : layout.header);
    p.columns = layout.columns;
    p.itemCount = static_cast<int16_t>(l.dirs.size() + l.files.size());
    p.text = [&](int16_t i) {
      return i <= nd ? " " + l.dirs[static_cast<size_t>(i - 1)] + "/" : " " + l.files[static_cast<size_t>(i - nd - 1)];
    };
    if (p.itemCount == 0) return {FileSelStatus::Error, {}};
    // Start on the first file when there is one.
    PickResult r = p.run(l.files.empty() ? initial : std::max<int16_t>(initial, static_cast<int16_t>(nd + 1)));
    if (r.status != PickStatus::Ok) return {FileSelStatus::Error, {}};
    if (r.command == pick::Exit) return {FileSelStatus::Cancelled, {}};
    if (r.command != pick::Select) continue;
    if (r.choice <= nd) {
      dir = enter(dir, l.dirs[static_cast<size_t>(r.choice - 1)]);
      initial = 1;
      continue;
    }
    return {FileSelStatus::Chosen, dir + l.files[static_cast<size_t>(r.choice - nd - 1)]};
  }
}

}  // namespace kit
