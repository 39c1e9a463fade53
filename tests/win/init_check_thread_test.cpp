// Test mode's init-check thread when the carried firmware's identity never
// arrives: it gives up 5000 ms after the module query, shows the status text
// and ends the process with 11. (End to end, a container tool that runs too
// long is ended at 5000 ms and the window's handling of the FLS message
// releases the wait, so the run goes on; this is the wait itself.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run/thread_start_record.h"
#include "app/run/update_flow.h"
#include "app/window/window_run_port.h"
#include "support/app_log.h"
#include "testkit/device_nodes.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

const char kLogPath[] = "C:\\q760_initcheck\\app.log";

TEST(InitCheckThread, FirmwareIdentityNotReadInTimeEndsWithEleven) {
  ASSERT_TRUE(testkit::AddDeviceNode(testkit::PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12")));
  testkit::SimModule module;
  ASSERT_TRUE(module.Start(""));

  // No FLS thread: FlsInfoReady stays false. No window either; the status
  // text goes to this thread's queue and is lost.
  EXPECT_EXIT(
      {
        AppLog::Instance().SetPath(kLogPath);
        AppLog::Instance().Enable(true);
        static UpdateFlow flow;
        static WindowRunPort port;
        port.Attach(nullptr);
        flow.AttachPort(port);
        UpdateFlow::ThreadInitCheck(new ThreadStartRecord{&flow});
      },
      ::testing::ExitedWithCode(11), "");

  const auto lines = testkit::ReadTimedLogRecords(L"C:\\q760_initcheck\\app.log");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().message, "No fls found, eixt=11");
  EXPECT_EQ(lines.end()[-2].message, "Get Device Information Done");
  const long long waited = lines.back().ms - lines.end()[-2].ms;
  EXPECT_GE(waited, 5000);
  EXPECT_LT(waited, 7000);
}

}  // namespace
}  // namespace q760
