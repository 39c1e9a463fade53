#include <gtest/gtest.h>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

const wchar_t* const kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
const std::string kBanner = "---------------log start------------------";

// A window of the test's own, to take the foreground away from the product.
HWND MakeDecoyWindow() {
  HWND decoy = ::CreateWindowExW(0, L"STATIC", L"decoy", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
  ::SetForegroundWindow(decoy);
  return decoy;
}

// Foreground changes travel through the X server, so give them a moment.
HWND SettledForegroundWindow(HWND expected) {
  for (int i = 0; i < 100 && ::GetForegroundWindow() != expected; ++i) ::Sleep(50);
  return ::GetForegroundWindow();
}

TEST(StartRoutineE2E, SecondCopyRaisesTheFirstAndLeavesEverythingAlone) {
  AttachSimpleModule();
  ChildProcess first;
  HWND window = StartProductWindow(first, L"-log");
  ASSERT_NE(window, nullptr);

  auto tool1 = StartIdleProcessNamed(L"DownloadTool.exe");
  auto tool2 = StartIdleProcessNamed(L"FlsTool.exe");
  ASSERT_TRUE(tool1 && tool2);
  const std::string logBefore = ReadFileBytes(AppLogPath());

  for (const wchar_t* arguments : {L"", L"-startup", L"-log -ForTest", L"-bogus words here"}) {
    SCOPED_TRACE(std::string(arguments, arguments + wcslen(arguments)));
    HWND decoy = MakeDecoyWindow();
    EXPECT_EQ(RunProduct(arguments, 30000), 1);
    EXPECT_EQ(SettledForegroundWindow(window), window);
    ::DestroyWindow(decoy);
  }
  // An unelevated "-startup" takes no lock, but finds the named mutex.
  EXPECT_EQ(RunProductUnelevated(L"-startup", 60000), 1);
  // The second copy ends before the leftover-tool step and before the log.
  EXPECT_TRUE(tool1->Running());
  EXPECT_TRUE(tool2->Running());
  EXPECT_EQ(ReadFileBytes(AppLogPath()), logBefore);
  EXPECT_TRUE(first.Running());
}

// Leftovers of an earlier run lie in the work folder; a tool of that name
// anywhere else (another user's, another program's) is not the program's.
TEST(StartRoutineE2E, LeftoverToolsAreEndedOneEachIgnoringCase) {
  auto download1 = StartIdleProcessNamed(L"DownloadTool.exe", ProductWorkFolder());
  auto download2 = StartIdleProcessNamed(L"DownloadTool.exe", ProductWorkFolder());
  auto fls = StartIdleProcessNamed(L"FLSTOOL.EXE", ProductWorkFolder());
  auto foreign = StartIdleProcessNamed(L"DownloadTool.exe");
  ASSERT_TRUE(download1 && download2 && fls && foreign);
  ASSERT_EQ(CountProcessesNamed(L"DownloadTool.exe"), 3);

  EXPECT_EQ(RunProduct(L"-log -bogus"), 2);
  // Only the first process of a name is ended; case does not matter.
  EXPECT_EQ(fls->Wait(5000), 0);
  EXPECT_EQ(CountProcessesNamed(L"DownloadTool.exe"), 2);
  EXPECT_NE(download1->Running(), download2->Running());
  EXPECT_TRUE(foreign->Running());
}

TEST(StartRoutineE2E, CloseRequestEndsWithTwentyOne) {
  AttachSimpleModule();
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-ForPKNU -log");
  ASSERT_NE(window, nullptr);
  RequestClose(window);
  EXPECT_EQ(product.Wait(30000), 21);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], kBanner);
  EXPECT_EQ(lines[1], "CommandLine arg is -ForPKNU ,The tool is for Oru-PKNU !");
  EXPECT_EQ(lines.back(), "Program closed forcely.");

  // A sent close is handled inside the loop's wait for a message; the loop
  // must still end although no posted message follows.
  ChildProcess again;
  window = StartProductWindow(again, L"-log");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(SendCloseRequest(window, 30000));
  EXPECT_EQ(again.Wait(30000), 21);
  const auto linesAfterSent = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(linesAfterSent.empty());
  EXPECT_EQ(linesAfterSent.back(), "Program closed forcely.");
}

TEST(StartRoutineE2E, ServiceModeShowsTheWindowOnlyAfterItsPause) {
  AttachSimpleModule();
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-log -forSERVICE"));
  // The mode line is written before the pause; the window comes after it.
  EXPECT_EQ(WaitForWindow(kCaption, 10000, product.Id()), nullptr);
  const auto early = ReadLogMessages(AppLogPath());
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[1], "CommandLine arg is -forSERVICE , The tool is for Win-service !");
  HWND window = WaitForWindow(kCaption, 30000, product.Id());
  ASSERT_NE(window, nullptr);
  RequestClose(window);
  EXPECT_EQ(product.Wait(30000), 21);
}

}  // namespace
}  // namespace q760::testkit
