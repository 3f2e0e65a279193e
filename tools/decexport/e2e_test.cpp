// The real decexport binary in a real terminal (tmux), driven as a person would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/decexport/tmux_session.h"

namespace decexport::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FPK_SOURCE_DIR) / "tools/decexport/testdata";
const std::string kBinary = std::string(FPK_BIN_DIR) + "/decexport";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::current_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kData / "thirty.dec", dir / "thirty.dec");
  return dir;
}

class InTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(InTerminal, ExportsARangeThroughTheDialogue) {
  const fs::path dir = freshDir("e2e-range");
  TmuxSession t(kBinary, dir.string());
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.waitFor("thirty.dec")) << t.capture();
  EXPECT_TRUE(t.waitFor("Writes decays into 'decs1.DAT'")) << t.capture();
  t.send("Enter");
  ASSERT_TRUE(t.waitFor("from Decay Nr. ? (1)")) << t.capture();
  t.send("5", true);
  t.send("Enter");
  ASSERT_TRUE(t.waitFor("to Decay Nr. ? (999)")) << t.capture();
  t.send("7", true);
  t.send("Enter");
  ASSERT_TRUE(t.waitFor("Nr. of decades whole plot ? (  9.00)")) << t.capture();
  t.send("3,5", true);  // the comma is read as a decimal point
  t.send("Enter");
  ASSERT_TRUE(t.waitFor("Clipping: decades per decay ? (  3.000)")) << t.capture();
  t.send("2", true);
  t.send("Enter");
  ASSERT_TRUE(t.waitFor("decays per plot ? (4)")) << t.capture();
  t.send("Enter");
  ASSERT_TRUE(t.waitFor("Input parameters ok(J/n) ?")) << t.capture();
  t.send("Enter");
  ASSERT_TRUE(t.waitExit()) << t.capture();
  EXPECT_TRUE(t.waitFor("decs1: ~~~\n")) << t.capture();  // the last screen stays in the terminal
  EXPECT_EQ(slurp(dir / "decs1.LEG"), "  3.5000    3/5\r\n  3.0000    3/6\r\n  2.5000    3/7\r\n");
}

TEST_F(InTerminal, EscLeavesTheFileListAtOnce) {
  const fs::path dir = freshDir("e2e-esc");
  TmuxSession t(kBinary + " ./", dir.string());
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t.waitFor("thirty.dec")) << t.capture();
  EXPECT_EQ(t.capture().find("Writes decays"), std::string::npos);
  t.send("Escape");
  ASSERT_TRUE(t.waitExit(std::chrono::seconds(3))) << t.capture();
  EXPECT_FALSE(fs::exists(dir / "decs1.DAT"));
}

}  // namespace
}  // namespace decexport::e2e
