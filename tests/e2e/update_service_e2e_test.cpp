// The verification's two failure exits in Service mode: after a version
// mismatch the module answered (the journal's entry goes), the service goes
// first and the pause follows; when the module never came back the journal's
// entry stays, and with it the service, for its next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testkit/companion_service_control.h"
#include "testkit/e2e_machine.h"
#include "testkit/standins/companion_service/service_settings.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kNextButton = 1015;
const std::wstring kFolder = L"C:\\Program Files\\Corvane";

// When the log record holding `line` was written (ms of the day; -1: none).
long LoggedAt(const std::string& line) { return LoggedAtMs(ReadTimedLogRecords(AppLogPath()), line); }

// When the stand-in service journaled its stop: the journal's last write.
long ServiceStoppedAt() {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(companion::kJournalFile, GetFileExInfoStandard, &data)) return -1;
  return MsOfDayFromFileTime(data.ftLastWriteTime);
}

bool JournalHas(const std::string& line) {
  const auto lines = CompanionService::Journal();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The service starts the updater in Service mode; Next is pressed once the
// warning shows. Returns the exit code.
int RunUnderTheService(const std::string& moduleSettings) {
  AttachModule("set echo off\n" + moduleSettings);
  ::CreateDirectoryW(kFolder.c_str(), nullptr);
  if (!::CopyFileW(ProductExe().c_str(), (kFolder + L"\\Q760_FWUpdateTool.exe").c_str(), FALSE)) return -10;
  const std::wstring serviceExe = kFolder + L"\\CorvaneFWupdateService.exe";
  if (!::CopyFileW(CompanionService::BuiltExe().c_str(), serviceExe.c_str(), FALSE)) return -11;
  if (!CompanionService::Install(L"\"" + serviceExe + L"\"")) return -12;
  CompanionService::SetDword(companion::kStartProduct, 1);
  CompanionService::SetText(companion::kProductArgs, L"-ForService -log");
  if (!CompanionService::Start()) return -13;
  HWND window = WaitForWindow(kCaption, 120000);
  if (window == nullptr) return -14;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  HANDLE product = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  const ULONGLONG end = ::GetTickCount64() + 60000;
  while (!(ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton)) && ::GetTickCount64() < end) {
    ::Sleep(50);
  }
  PressButton(window, kNextButton);
  if (::WaitForSingleObject(product, 150000) != WAIT_OBJECT_0) return -15;
  DWORD code = 0;
  ::GetExitCodeProcess(product, &code);
  ::CloseHandle(product);
  return static_cast<int>(code);
}

// A verified update in Service mode: the finishing stage stops and deletes
// the service before the clean-up, and the end removes the service's program
// and the updater's own file.
TEST(UpdateServiceE2E, VerifiedUpdateRemovesTheServiceAndBothProgramsAndEndsWithZero) {
  // The flash tool, started by the service's child, does not see the
  // simulated module's folder; the module takes the carried version back from
  // download mode instead.
  ASSERT_EQ(RunUnderTheService("set reset-silence 3000\nset version-after-reset 81.20.0104.00\n"), 0);
  EXPECT_TRUE(CompanionService::RemovedWithin(10000));
  const long stopped = ServiceStoppedAt();
  const long cleared = LoggedAt("Start clear temp files process");
  const long done = LoggedAt("Complete process done, exit= 0 .");
  ASSERT_GE(stopped, 0);
  ASSERT_GE(cleared, 0);
  ASSERT_GE(done, 0);
  // First in the finishing stage, ahead of the driver's and the folder's
  // removal and their pauses (2.5 s).
  EXPECT_GE(stopped, cleared - 100);
  EXPECT_LE(stopped, done - 2400) << "the service goes first";
  EXPECT_FALSE(FileExists(kFolder + L"\\CorvaneFWupdateService.exe"));
  // The updater's file goes once the process has ended, by the interpreter
  // it leaves behind.
  const std::wstring product = kFolder + L"\\Q760_FWUpdateTool.exe";
  const ULONGLONG end = ::GetTickCount64() + 30000;
  while (FileExists(product) && ::GetTickCount64() < end) ::Sleep(200);
  EXPECT_FALSE(FileExists(product));
}

TEST(UpdateServiceE2E, VersionMismatchStopsTheServiceBeforeThePause) {
  // The module comes back from download mode with its old version.
  ASSERT_EQ(RunUnderTheService("set reset-silence 3000\n"), 18);
  EXPECT_TRUE(CompanionService::RemovedWithin(10000));
  const long logged = LoggedAt("Verify return invalid. exit=18");
  const long stopped = ServiceStoppedAt();
  ASSERT_GE(logged, 0);
  ASSERT_GE(stopped, 0);
  EXPECT_LE(stopped, logged + 100) << "the service is stopped before the exit line and the pause";
}

// The module never came back: it may be stranded in download mode, and the
// journal holds the interrupted update. The service and both programs stay,
// so that the service's next start finishes it; the exit line comes first,
// then the line that says so.
TEST(UpdateServiceE2E, ModuleNeverBackKeepsTheServiceAndBothProgramsForItsNextStart) {
  ASSERT_EQ(RunUnderTheService("set reset-silence never\n"), 19);
  EXPECT_TRUE(CompanionService::Installed());
  EXPECT_FALSE(JournalHas("CorvaneFirmwareUpdaterService: control 1")) << "no stop request";
  EXPECT_TRUE(FileExists(kFolder + L"\\CorvaneFWupdateService.exe"));
  ::Sleep(3000);  // longer than the interpreter would wait before deleting
  EXPECT_TRUE(FileExists(kFolder + L"\\Q760_FWUpdateTool.exe"));
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "No devcie found for verify. exit=19");
  EXPECT_EQ(lines.back(),
            "The interrupted update stays in the journal: the companion service and the program are kept for the "
            "service's next start");
}

}  // namespace
}  // namespace q760::testkit
