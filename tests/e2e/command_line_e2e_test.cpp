#include <gtest/gtest.h>

#include "testkit/process_runner.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

const std::string kBanner = "---------------log start------------------";

struct BadCommandLine {
  const wchar_t* arguments;
  std::vector<std::string> log;  // empty: no log file at all
};

// Each form ends with exit code 2 before any window exists; with "-log" the
// reason is in the log, without it the exit code is the only trace.
TEST(CommandLineE2E, BadCommandLinesEndWithTwo) {
  const BadCommandLine cases[] = {
      {L"-log -bogus", {kBanner, "CommandLine arg error!"}},
      {L"-startup -log", {kBanner, "CommandLine arg error!"}},
      {L"-log -ForTest -ForFactory", {kBanner, "CommandLine arg number error!"}},
      {L"-LOG -Startup", {kBanner, "CommandLine arg error!"}},
      {L"-ForTest -ForFactory", {}},
      {L"-STARTUP", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
    ClearProductLogs();
    EXPECT_EQ(RunProduct(c.arguments), 2);
    EXPECT_EQ(FileExists(AppLogPath()), !c.log.empty());
    if (!c.log.empty()) {
      EXPECT_EQ(ReadLogMessages(AppLogPath()), c.log);
    }
    // Without "-log" nothing is made, not even the log folder.
    EXPECT_EQ(FileExists(L"C:\\CorvaneLog"), !c.log.empty());
  }
}

// That the log grows across runs is shown in one process (win.AppLogAppend):
// Wine reports the log folder an earlier run made as the user's, and the
// program never writes into a folder of the user's: it moves it aside.
TEST(CommandLineE2E, RecordsHaveTheirPrefixAndLinesEndInCrLf) {
  ASSERT_EQ(RunProduct(L"-log -nope"), 2);
  const std::string bytes = ReadFileBytes(AppLogPath());
  // Text mode on disk: every line ends in CR LF; records carry "MM-DD hh:mm:ss:mmm: ".
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
  EXPECT_EQ(ReadLogMessages(AppLogPath()), (std::vector<std::string>{kBanner, "CommandLine arg error!"}));
  const size_t record = bytes.find("CommandLine arg error!");
  ASSERT_GE(record, 20u);
  const std::string prefix = bytes.substr(record - 20, 20);
  EXPECT_EQ(prefix[2], '-');
  EXPECT_EQ(prefix[5], ' ');
  EXPECT_EQ(prefix[8], ':');
  EXPECT_EQ(prefix.substr(18), ": ");
}

}  // namespace
}  // namespace q760::testkit
