// Entry point of every test binary. Each test runs in a fresh scratch folder of its own, named
// after the binary and the test, below the folder the binary starts in, whether ctest starts one
// process per test or the binary runs whole; so tests never see each other's files, also when
// two binaries have a test of the same name (ctest then gives both the same working folder). A test that leaves the
// environment changed (see testsupport/scopedenv.h) fails the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    env[entry.substr(0, eq)] = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
  }
  return env;
}

class ScratchFolders : public testing::EmptyTestEventListener {
 public:
  explicit ScratchFolders(fs::path base) : base_(std::move(base)) {}

  void OnTestStart(const testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name) {
      if (c == '/' || c == '\\') c = '_';
    }
    const fs::path dir = base_ / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    env_ = Environment();
  }

  void OnTestEnd(const testing::TestInfo& info) override {
    fs::current_path(base_);
    if (Environment() != env_) leaked_.push_back(std::string(info.test_suite_name()) + "." + info.name());
  }

  // Tests that changed the environment without restoring it.
  const std::vector<std::string>& leaked() const { return leaked_; }

 private:
  fs::path base_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> leaked_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string binary = argc > 0 ? fs::path(argv[0]).filename().string() : std::string("tests");
  auto* folders = new ScratchFolders(fs::current_path() / binary);  // owned by gtest
  testing::UnitTest::GetInstance()->listeners().Append(folders);
  int rc = RUN_ALL_TESTS();
  for (const std::string& name : folders->leaked()) {
    std::fprintf(stderr, "%s changed the environment and left it so\n", name.c_str());
    rc = 1;
  }
  return rc;
}
