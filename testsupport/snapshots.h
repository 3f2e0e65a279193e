// The attribute snapshots of a scripted run, for tests that look at colours on the screen.
//
//   s.setSnapshotDir("snap", true);  ... run ...
//   std::vector<std::string> attrs = fpk::AttrSnapshots("snap", s.snapshotCount());
//   EXPECT_EQ(fpk::AttrAt(attrs[2], 5, 10), 0x70);
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/textfiles.h"

namespace fpk {

// The attribute files 0001.attr .. count.attr of a snapshot folder, in order ("" for one missing).
inline std::vector<std::string> AttrSnapshots(const std::string& dir, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.attr", i);
    out.push_back(Slurp(dir + name));
  }
  return out;
}

// Attribute of a screen cell in one attribute snapshot (two hex digits per cell, a line per row).
inline int AttrAt(const std::string& snap, int row, int col) {
  std::istringstream in(snap);
  std::string line;
  for (int r = 1; r <= row; ++r) std::getline(in, line);
  return std::stoi(line.substr(static_cast<size_t>(col - 1) * 2, 2), nullptr, 16);
}

}  // namespace fpk
