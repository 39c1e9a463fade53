#include <gtest/gtest.h>

#include "testkit/process_runner.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

TEST(CommandLineE2E, UnknownArgumentEndsWithTwo) {
  EXPECT_EQ(RunProduct(L"-log -bogus"), 2);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "---------------log start------------------");
  EXPECT_EQ(lines[1], "CommandLine arg error!");
}

}  // namespace
}  // namespace q760::testkit
