// What every test binary finds when ctest runs it (cmake/fpk.cmake, fpk_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "(unset)";
}

TEST(TestEnvironment, EveryVariableOfTheTestsReachesThem) {
  EXPECT_EQ(Env("LC_ALL"), "C.UTF-8");
  EXPECT_EQ(Env("FPK_SOURCE_DIR"), FPK_SOURCE_DIR);
}

}  // namespace
