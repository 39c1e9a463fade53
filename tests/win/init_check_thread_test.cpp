// Test mode's init-check thread when the carried firmware's identity never
// arrives: it gives up 5000 ms after the module query, shows the status text
// and ends the process with 11. (End to end, a container tool that runs too
// long is ended at 5000 ms and the window's handling of the FLS message
// releases the wait, so the run goes on; this is the wait itself.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/thread_start_record.h"
#include "support/app_log.h"
#include "testkit/device_nodes.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

const char kLogPath[] = "C:\\q760_initcheck\\app.log";

struct TimedLine {
  long long ms;
  std::string text;
};

// Records with their times (the day is the same throughout).
std::vector<TimedLine> TimedLog() {
  std::vector<TimedLine> lines;
  const std::string bytes = testkit::ReadFileBytes(L"C:\\q760_initcheck\\app.log");
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    int month, day, hour, minute, second, milli;
    if (line.size() > 20 && std::sscanf(line.c_str(), "%d-%d %d:%d:%d:%d: ", &month, &day, &hour, &minute, &second,
                                        &milli) == 6) {
      lines.push_back({((hour * 60LL + minute) * 60 + second) * 1000 + milli, line.substr(20)});
    }
  }
  return lines;
}

TEST(InitCheckThread, FirmwareIdentityNotReadInTimeEndsWithEleven) {
  ASSERT_TRUE(testkit::AddDeviceNode(testkit::PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12")));
  testkit::SimModule module;
  ASSERT_TRUE(module.Start(""));
  ::CreateDirectoryA("C:\\q760_initcheck", nullptr);

  // No FLS thread: FlsInfoReady stays false. No window either; the status
  // text goes to a null window and is lost.
  EXPECT_EXIT(
      {
        AppLog::Instance().SetPath(kLogPath);
        AppLog::Instance().Enable(true);
        static CFlashOneKeyMFCDlg dialog;
        CFlashOneKeyMFCDlg::ThreadInitCheck(new ThreadStartRecord{&dialog, nullptr});
      },
      ::testing::ExitedWithCode(11), "");

  const auto lines = TimedLog();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().text, "No fls found, eixt=11");
  EXPECT_EQ(lines.end()[-2].text, "Get Device Information Done");
  const long long waited = lines.back().ms - lines.end()[-2].ms;
  EXPECT_GE(waited, 5000);
  EXPECT_LT(waited, 7000);
}

}  // namespace
}  // namespace q760
