// Files and texts in tests: a whole file as bytes, a file written from a text, the lines of a
// text, and the comparison of a written file with its golden copy.
//
//   fpk::WriteText("run.bat", "MESSEN\r\n");
//   EXPECT_EQ(fpk::Lines(fpk::Slurp("run.prt")).back(), "Ende");
//   fpk::ExpectGolden("was.txt", kTestData / "golden" / "was.txt");   // FPK_UPDATE_GOLDEN=1 rewrites it
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fpk {

// The bytes of a file; "" when it cannot be read.
inline std::string Slurp(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The lines of a text without their line ends (LF or CR LF).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Compares a file written by a test with its golden copy; FPK_UPDATE_GOLDEN=1 rewrites the copy.
inline void ExpectGolden(const std::string& file, const std::filesystem::path& golden) {
  if (std::getenv("FPK_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(file, golden, std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(Slurp(file), Slurp(golden)) << file << " differs from " << golden;
}

}  // namespace fpk
