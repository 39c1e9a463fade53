// The start-up gates of the real program: administrator, module presence,
// Windows version, in that order, all before the window is shown; and the
// two ways out of the shown window that exist before the update phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

const wchar_t* const kCaption = L"Q760_FWUpdateTool_v1.0.0.11";

// The Windows version Wine reports to the product only.
void SetProductWindowsVersion(const wchar_t* version) {
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Q760_FWUpdateTool.exe", L"Version",
                              REG_SZ, version, static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

struct Outcome {
  int exitCode = -1;
  bool windowSeen = false;
};

// Runs the product to its end, watching all the while for its window.
Outcome RunWatchingForWindow(const std::wstring& arguments) {
  Outcome outcome;
  ChildProcess child;
  if (!child.Start(ProductExe(), arguments)) return outcome;
  while (child.Running()) {
    if (WaitForWindow(kCaption, 0, child.Id()) != nullptr) outcome.windowSeen = true;
    ::Sleep(20);
  }
  outcome.exitCode = child.Wait(0);
  return outcome;
}

std::wstring WorkFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vmrDrivertemp";
}

const std::vector<std::string> kGatesUpToPresence = {
    "---------------log start------------------",
    "....Application Begin....",
    "[ok]Current user has administrator rights.",
    "GetDeviceHardID Enter",
    "GetDeviceHardID Done",
};

std::vector<std::string> With(std::vector<std::string> lines, std::initializer_list<std::string> more) {
  lines.insert(lines.end(), more);
  return lines;
}

TEST(StartupGatesE2E, NoModuleEndsWithFourUnseenAndNothingExtracted) {
  const Outcome outcome = RunWatchingForWindow(L"-log");
  EXPECT_EQ(outcome.exitCode, 4);
  EXPECT_FALSE(outcome.windowSeen);
  EXPECT_FALSE(FileExists(WorkFolder()));
  EXPECT_EQ(ReadLogMessages(AppLogPath()), With(kGatesUpToPresence, {"No device connected.exit=4"}));
}

TEST(StartupGatesE2E, NoModuleOnWindows7EndsWithFourNotFive) {
  SetProductWindowsVersion(L"win7");
  const Outcome outcome = RunWatchingForWindow(L"-log");
  EXPECT_EQ(outcome.exitCode, 4);
  EXPECT_FALSE(outcome.windowSeen);
  EXPECT_EQ(ReadLogMessages(AppLogPath()), With(kGatesUpToPresence, {"No device connected.exit=4"}));
}

TEST(StartupGatesE2E, Windows7EndsWithFiveUnseen) {
  AttachSimpleModule();
  SetProductWindowsVersion(L"win7");
  const Outcome outcome = RunWatchingForWindow(L"-log");
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_FALSE(outcome.windowSeen);
  EXPECT_FALSE(FileExists(WorkFolder()));
  EXPECT_EQ(ReadLogMessages(AppLogPath()),
            With(kGatesUpToPresence, {"OS type = 1 ,(win7==1,win8orlater == 2) !",
                                      "The Operator System does not support.exit=5"}));
}

TEST(StartupGatesE2E, Windows8And81And10PassTheGate) {
  AttachSimpleModule();
  for (const wchar_t* version : {L"win8", L"win81", L"win10"}) {
    SCOPED_TRACE(std::string(version, version + wcslen(version)));
    ClearProductLogs();
    SetProductWindowsVersion(version);
    ChildProcess child;
    HWND window = StartProductWindow(child, L"-log");
    ASSERT_NE(window, nullptr);
    const auto lines = ReadLogMessages(AppLogPath());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OS type = 2 ,(win7==1,win8orlater == 2) !"), lines.end());
    RequestClose(window);
    EXPECT_EQ(child.Wait(30000), 21);
  }
}

TEST(StartupGatesE2E, CancelEndsWithTen) {
  AttachSimpleModule();
  ChildProcess child;
  HWND window = StartProductWindow(child, L"-log");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ControlVisible(window, 1016));
  // Impatient clicks, all queued before the first is handled: one cancel
  // thread, one way out.
  for (int i = 0; i < 5; ++i) PressButton(window, 1016);
  EXPECT_EQ(child.Wait(30000), 10);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Click the cancel button,exit=10.");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Click the cancel button,exit=10."), 1);
  // The single-instance mutex was given up with the process: a new copy
  // starts as the first one again.
  ChildProcess again;
  HWND second = StartProductWindow(again, L"");
  ASSERT_NE(second, nullptr);
  RequestClose(second);
  EXPECT_EQ(again.Wait(30000), 21);
}

TEST(StartupGatesE2E, EscapeAndEnterLeaveTheWindowOpenCloseRequestEndsIt) {
  AttachSimpleModule();
  ChildProcess child;
  HWND window = StartProductWindow(child, L"-log");
  ASSERT_NE(window, nullptr);
  for (HWND target : {window, ::GetDlgItem(window, 1015), ::GetDlgItem(window, 1016), ::GetDlgItem(window, 1017)}) {
    PostKey(target, VK_ESCAPE);
    PostKey(target, VK_RETURN);
  }
  EXPECT_EQ(child.Wait(1500), -1) << "a key closed the window or pressed a button";
  RequestClose(window);
  EXPECT_EQ(child.Wait(30000), 21);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Program closed forcely.");
}

}  // namespace
}  // namespace q760::testkit
