#include "support/app_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "trust/log_folder.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

// The log is one instance per process, so one suite (one process) walks
// through its whole life: folders made, banner, records, levels, threads.
class AppLogLife : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "C:\\q760_logtest\\nested\\app.log";
  static void SetUpTestSuite() {
    ::CreateDirectoryA("C:\\q760_logtest", nullptr);
    AppLog::Instance().SetPath(kPath);
    AppLog::Instance().Enable(true);
    // A later call neither reopens nor closes.
    AppLog::Instance().Enable(false);
  }
  static std::vector<std::string> Lines() { return testkit::ReadLogMessages(L"C:\\q760_logtest\\nested\\app.log"); }
};

TEST_F(AppLogLife, RecordsLevelsAndExactText) {
  AppLog::Instance().Write(1, "level one %d", 1);
  AppLog::Instance().Write(4, "level four %s", "ok");
  AppLog::Instance().Write(5, "level five is dropped");
  AppLog::Instance().Write(4, "wide %ws and percent %s", L"COM12", "42%");
  AppLog::Instance().Write(4, "ends in newline\n");
  AppLog::Instance().Write(4, "after");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "---------------log start------------------");
  EXPECT_EQ(lines[1], "level one 1");
  EXPECT_EQ(lines[2], "level four ok");
  EXPECT_EQ(lines[3], "wide COM12 and percent 42%");
  EXPECT_EQ(lines[4], "ends in newline");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "after");
}

TEST_F(AppLogLife, FileIsReadableAndWritableByOthersWhileOpen) {
  AppLog::Instance().Write(4, "shared");
  HANDLE other = ::CreateFileA(kPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  ::CloseHandle(other);
}

TEST_F(AppLogLife, LongMessageIsCutAt1023Bytes) {
  const std::string big(3000, 'L');
  AppLog::Instance().Write(4, "%s", big.c_str());
  const auto lines = Lines();
  EXPECT_EQ(lines.back(), std::string(1023, 'L'));
}

TEST_F(AppLogLife, ConcurrentWritersNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string body(100 + t * 37, static_cast<char>('a' + t));
      for (int i = 0; i < kRecords; ++i) AppLog::Instance().Write(4, "T%d %s #%d", t, body.c_str(), i);
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<int> next(kThreads, 0);
  int seen = 0;
  for (const auto& line : Lines()) {
    if (line.size() < 2 || line[0] != 'T' || line[1] < '0' || line[1] > '7') continue;
    const int t = line[1] - '0';
    const std::string expected =
        "T" + std::to_string(t) + " " + std::string(100 + t * 37, static_cast<char>('a' + t)) + " #" +
        std::to_string(next[t]);
    ASSERT_EQ(line, expected);  // whole, and each thread's records in its own order
    ++next[t];
    ++seen;
  }
  EXPECT_EQ(seen, kThreads * kRecords);
}

// A run with "-log" appends to the file an earlier run left, after a new
// banner. (Its own suite: the log is one instance per process. The folder
// is one this process made, which is how a folder owned by Administrators
// shows under Wine: Wine reports every folder as the user's.)
TEST(AppLogAppend, ExistingFileGrowsAfterANewBanner) {
  ASSERT_TRUE(PrepareLogFolder(L"C:\\q760_append"));
  ASSERT_TRUE(testkit::WriteFileBytes(L"C:\\q760_append\\app.log", "earlier run\r\n"));
  AppLog::Instance().SetPath("C:\\q760_append\\app.log");
  AppLog::Instance().Enable(true);
  AppLog::Instance().Write(4, "this run");
  const std::string bytes = testkit::ReadFileBytes(L"C:\\q760_append\\app.log");
  EXPECT_EQ(bytes.rfind("earlier run\r\n---------------log start------------------\r\n", 0), 0u);
  EXPECT_EQ(testkit::ReadLogMessages(L"C:\\q760_append\\app.log").back(), "this run");
}

}  // namespace
}  // namespace q760
