// Entry point of every test binary. ctest starts one process per test, all in the same
// folder; a process that runs a single test moves into a scratch folder of its own, so
// tests running at the same time never share the files they create.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string name = GTEST_FLAG_GET(filter);
  if (name.find_first_of("*?:") == std::string::npos && !name.empty() && name[0] != '-') {
    for (char& c : name) {
      if (c == '/' || c == '\\') c = '_';
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::current_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  return RUN_ALL_TESTS();
}
