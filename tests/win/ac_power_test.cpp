// The AC-power condition on the real window. The suite runs with an adapter
// of its own (Q760_FAKE_AC in scripts/wine-run): Wine reads it from Linux's
// /sys/class/power_supply, which for this run is a folder the test writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window/main_dialog.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/window_fixture.h"

namespace q760 {
namespace {

constexpr const wchar_t kAcNotice[] =
    L"\r\nThis process requires power to avoid an accidental power-off during an update.\r\nConnect the AC adapter "
    L"to the system. ";

constexpr const wchar_t* kLogPath = L"C:\\q760_actest\\app.log";
std::vector<std::string> LogLines() { return testkit::ReadLogMessages(kLogPath); }
std::vector<testkit::TimedLogRecord> LogRecords() { return testkit::ReadTimedLogRecords(kLogPath); }

// The adapter's "online" file, as this prefix sees it through drive Z:.
std::wstring AdapterOnlineFile() {
  wchar_t dir[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"Q760_POWER_SUPPLY_DIR", dir, MAX_PATH) == 0) return L"";
  std::wstring path = L"Z:";
  for (const wchar_t* p = dir; *p != 0; ++p) path += (*p == L'/') ? L'\\' : *p;
  return path + L"\\AC\\online";
}

void PlugAdapter(bool online) {
  HANDLE file = ::CreateFileW(AdapterOnlineFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, online ? "1\n" : "0\n", 2, &written, nullptr);
  ::CloseHandle(file);
}

BOOL WINAPI FailingPowerQuery(LPSYSTEM_POWER_STATUS status) {
  status->ACLineStatus = 255;
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

class AcPowerNotice : public testkit::WindowFixture {
 protected:
  static void SetUpTestSuite() { SetUpWindowSuite("C:\\q760_actest\\app.log"); }
  void SetUp() override {
    if (AdapterOnlineFile().empty()) GTEST_SKIP() << "needs Q760_FAKE_AC (run through ctest)";
    PlugAdapter(true);
    StartWindow();
    // Where the update phase asks: the warning is shown, Next awaited.
    ui_.Run([&] {
      dialog_->ConfirmStage = 1;
      dialog_->ShowWarning();
    });
    mark_ = LogLines().size();
  }

  bool Check() {
    bool result = false;
    ui_.Run([&] { result = dialog_->IsACadapterConnected(); });
    return result;
  }
  std::vector<std::string> NewLogLines() {
    const auto all = LogLines();
    std::vector<std::string> lines(all.begin() + std::min(mark_, all.size()), all.end());
    mark_ = all.size();
    return lines;
  }
  // Waits up to `timeoutMs` for Next to become enabled (or disabled).
  bool WaitNextEnabled(bool enabled, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
      if (testkit::ControlEnabled(window_, IDC_NEXT) == enabled) return true;
      ::Sleep(50);
    }
    return false;
  }

  size_t mark_ = 0;
};

TEST_F(AcPowerNotice, OnAcPowerNothingChanges) {
  EXPECT_TRUE(Check());
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"GetSystemPowerStatus 1", "IsACadapterConnected return true!"}));
  EXPECT_EQ(dialog_->ConfirmStage, 1);
  EXPECT_EQ(dialog_->PowerTimerActive, 0);
  EXPECT_TRUE(testkit::ControlEnabled(window_, IDC_NEXT));
  EXPECT_NE(testkit::ControlText(window_, IDC_NOTICE_BOX), kAcNotice);
  // No timer runs: nothing more is logged.
  ::Sleep(1200);
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(AcPowerNotice, UnplugNoticeTimerAndPlugBackCycle) {
  PlugAdapter(false);
  EXPECT_FALSE(Check());
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"GetSystemPowerStatus 0", "IsACadapterConnected return false!!"}));
  EXPECT_EQ(dialog_->ConfirmStage, 2);
  EXPECT_EQ(dialog_->PowerTimerActive, 1);
  EXPECT_FALSE(testkit::ControlEnabled(window_, IDC_NEXT));
  EXPECT_EQ(testkit::ControlText(window_, IDC_NOTICE_BOX), kAcNotice);
  EXPECT_TRUE(testkit::ControlVisible(window_, IDC_NOTICE_BOX));
  EXPECT_FALSE(testkit::ControlVisible(window_, IDC_PROGRESS));
  const std::wstring dir = testkit::FromUnixPath(Q760_SCREENSHOT_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  EXPECT_TRUE(testkit::SaveWindowBitmap(window_, dir + L"\\notice_view_ac_power.bmp"));

  // The timer re-checks every 500 ms; each tick finds the adapter missing,
  // shows the notice again and keeps Next disabled. Counted against the
  // time since the check that set it, so a slow machine that delays the
  // ticks changes nothing: one timer, not one per check.
  const long timerSet = testkit::LoggedAtMs(LogRecords(), "IsACadapterConnected return false!!");
  ASSERT_GE(timerSet, 0);
  std::vector<std::string> ticks;
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (ticks.size() < 4 && ::GetTickCount64() < end) {
    ::Sleep(100);
    const auto fresh = NewLogLines();
    ticks.insert(ticks.end(), fresh.begin(), fresh.end());
  }
  ASSERT_GE(ticks.size(), 4u);
  for (size_t i = 0; i + 1 < ticks.size(); i += 2) {
    EXPECT_EQ(ticks[i], "GetSystemPowerStatus 0");
    EXPECT_EQ(ticks[i + 1], "IsACadapterConnected return false!!");
  }
  long tickCount = 0;
  long lastTick = timerSet;
  for (const auto& record : LogRecords()) {
    if (record.ms > timerSet && record.message == "GetSystemPowerStatus 0") {
      ++tickCount;
      lastTick = record.ms;
    }
  }
  EXPECT_LE(tickCount, (lastTick - timerSet + 250) / 500 + 1) << "more ticks than one 500 ms timer gives";
  EXPECT_FALSE(testkit::ControlEnabled(window_, IDC_NEXT));

  // A second check by hand (Next pressed again) starts no second timer.
  EXPECT_FALSE(Check());
  EXPECT_EQ(dialog_->PowerTimerActive, 1);

  // Adapter back: the next tick, from the plug, enables Next; the notice stays.
  const long plugged = testkit::NowMsOfDay();
  PlugAdapter(true);
  EXPECT_TRUE(WaitNextEnabled(true, 5000));
  // The check enables Next before it writes its closing record, so the
  // record may follow the enabled button by a moment.
  std::vector<std::string> back;
  const ULONGLONG backBy = ::GetTickCount64() + 2000;
  while (std::find(back.begin(), back.end(), "IsACadapterConnected return true!") == back.end() &&
         ::GetTickCount64() < backBy) {
    const auto fresh = NewLogLines();
    back.insert(back.end(), fresh.begin(), fresh.end());
    if (fresh.empty()) ::Sleep(20);
  }
  EXPECT_NE(std::find(back.begin(), back.end(), "IsACadapterConnected return true!"), back.end());
  const long seen = testkit::FirstLoggedAtMs(LogRecords(), "IsACadapterConnected return true!", plugged);
  ASSERT_GE(seen, 0);
  EXPECT_LE(seen - plugged, 1000);
  EXPECT_EQ(testkit::ControlText(window_, IDC_NOTICE_BOX), kAcNotice);
  EXPECT_EQ(dialog_->ConfirmStage, 2);

  // Unplugged again before Next: disabled again at the next tick.
  PlugAdapter(false);
  EXPECT_TRUE(WaitNextEnabled(false, 5000));

  // Once the stage moves on, ticks change nothing and log nothing.
  ui_.Run([&] { dialog_->ConfirmStage = 3; });
  NewLogLines();
  PlugAdapter(true);
  ::Sleep(1200);
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_FALSE(testkit::ControlEnabled(window_, IDC_NEXT));
}

TEST_F(AcPowerNotice, OtherTimersAreIgnored) {
  PlugAdapter(false);
  ui_.Run([&] { dialog_->ConfirmStage = 2; });
  ::PostMessageW(window_, WM_TIMER, 504, 0);
  ::PostMessageW(window_, WM_TIMER, 1, 0);
  ui_.Run([] {});
  EXPECT_TRUE(NewLogLines().empty());
  // The power timer's own identifier in stage 2 does run the check.
  ::PostMessageW(window_, WM_TIMER, 503, 0);
  ui_.Run([] {});
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"GetSystemPowerStatus 0", "IsACadapterConnected return false!!"}));
}

TEST_F(AcPowerNotice, FailedQueryCountsAsMissingButShowsNothing) {
  ui_.Run([&] { flow_->Settings().powerStatusQuery = FailingPowerQuery; });
  EXPECT_FALSE(Check());
  EXPECT_EQ(NewLogLines(),
            (std::vector<std::string>{"GetSystemPowerStatus 255", "IsACadapterConnected return false!!"}));
  EXPECT_EQ(dialog_->ConfirmStage, 1);
  EXPECT_EQ(dialog_->PowerTimerActive, 0);
  EXPECT_NE(testkit::ControlText(window_, IDC_NOTICE_BOX), kAcNotice);
  ::Sleep(1200);
  EXPECT_TRUE(NewLogLines().empty());
}

}  // namespace
}  // namespace q760
