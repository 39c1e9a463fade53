// The updater driven by the companion service, as an OS update system runs
// it: the service (the stand-in, a real service in the prefix's Service
// Control Manager) starts the program in Service mode; every way out through
// the common exit route takes the service, its executable and the program's
// own file with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "testkit/companion_service_control.h"
#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/standins/companion_service/service_settings.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kNextButton = 1015;
constexpr int kCancelButton = 1016;
// As on a notebook: both programs in one folder whose path holds a space, so
// the service is registered with its path in quotes.
const std::wstring kFolder = L"C:\\Program Files\\Corvane";
const std::wstring kProduct = kFolder + L"\\Q760_FWUpdateTool.exe";
const std::wstring kServiceExe = kFolder + L"\\CorvaneFWupdateService.exe";
const std::wstring kStdout = L"C:\\updater_stdout.txt";

void LayOutInstallFolder() {
  ::CreateDirectoryW(kFolder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW(ProductExe().c_str(), kProduct.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(CompanionService::BuiltExe().c_str(), kServiceExe.c_str(), FALSE));
  ASSERT_TRUE(CompanionService::Install(L"\"" + kServiceExe + L"\""));
}

bool WaitUntilGone(const std::wstring& path, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (FileExists(path)) {
    if (::GetTickCount() - start > timeoutMs) return false;
    ::Sleep(100);
  }
  return true;
}

bool JournalHas(const std::string& line) {
  const auto lines = CompanionService::Journal();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ServiceModeE2E, ServiceStartsTheProgramCancelRemovesServiceAndFiles) {
  AttachSimpleModule();
  LayOutInstallFolder();
  CompanionService::SetDword(companion::kStartProduct, 1);
  CompanionService::SetText(companion::kProductArgs, L"-ForService -log");
  CompanionService::SetText(companion::kStdoutPath, kStdout);
  ASSERT_TRUE(CompanionService::Start());

  // Service mode shows the window after its 15 s pause.
  HWND window = WaitForWindow(kCaption, 90000);
  ASSERT_NE(window, nullptr);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  HANDLE product = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(product, nullptr);
  PressButton(window, kCancelButton);
  ASSERT_EQ(::WaitForSingleObject(product, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(product, &code);
  ::CloseHandle(product);
  EXPECT_EQ(code, 10u);

  EXPECT_TRUE(CompanionService::RemovedWithin(10000));
  EXPECT_TRUE(JournalHas("CorvaneFirmwareUpdaterService: control 1"));
  EXPECT_FALSE(FileExists(kServiceExe));
  EXPECT_TRUE(WaitUntilGone(kProduct, 30000));

  const auto lines = ReadLogMessages(AppLogPath());
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("CommandLine arg is -ForService , The tool is for Win-service !"));
  EXPECT_TRUE(has("Click the cancel button,exit=10."));
  EXPECT_TRUE(has("pAppFullName=C:\\Program Files\\Corvane\\CorvaneFWupdateService.exe"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "szCommandLine=/c for /l %i in (1,1,15) do (\"C:\\windows\\system32\\ping.exe\" -n 3 127.0.0.1 >nul & "
            "del /q \"C:\\Program Files\\Corvane\\Q760_FWUpdateTool.exe\" 2>nul & "
            "if not exist \"C:\\Program Files\\Corvane\\Q760_FWUpdateTool.exe\" exit)");
  // The removal speaks on standard output only (text mode: CR LF line ends).
  EXPECT_NE(ReadFileBytes(kStdout).find("Service deleted successfully\r\n"), std::string::npos);
  EXPECT_FALSE(has("Service deleted successfully"));
}

// The ID of the updater the service started, from its journal; 0 while none.
DWORD StartedProductId() {
  const std::string prefix = "CorvaneFirmwareUpdaterService: started product ";
  for (const auto& line : CompanionService::Journal()) {
    if (line.rfind(prefix, 0) == 0) return static_cast<DWORD>(std::stoul(line.substr(prefix.size())));
  }
  return 0;
}

// An exit through the common route found on the window's thread while the
// dialog starts, before any window is shown: the module already runs the
// carried firmware.
TEST(ServiceModeE2E, NothingToUpdateEndsWithSevenAndRemovesServiceAndFiles) {
  AttachModule("set version 81.20.0104.00\n");
  LayOutInstallFolder();
  CompanionService::SetDword(companion::kStartProduct, 1);
  CompanionService::SetText(companion::kProductArgs, L"-ForService -log");
  ASSERT_TRUE(CompanionService::Start());
  DWORD pid = 0;
  for (int i = 0; i < 100 && pid == 0; ++i, ::Sleep(100)) pid = StartedProductId();
  ASSERT_NE(pid, 0u);
  HANDLE product = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(product, nullptr);
  ASSERT_EQ(::WaitForSingleObject(product, 120000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(product, &code);
  ::CloseHandle(product);
  EXPECT_EQ(code, 7u);

  EXPECT_TRUE(CompanionService::RemovedWithin(10000));
  EXPECT_TRUE(JournalHas("CorvaneFirmwareUpdaterService: control 1"));
  EXPECT_FALSE(FileExists(kServiceExe));
  EXPECT_TRUE(WaitUntilGone(kProduct, 30000));
  const auto lines = ReadLogMessages(AppLogPath());
  auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  const auto exitLine = at("The fls is not newer than the fw in device! No need update,exit=7 .");
  const auto removalLine = at("pAppFullName=C:\\Program Files\\Corvane\\CorvaneFWupdateService.exe");
  ASSERT_LT(removalLine, static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_LT(exitLine, removalLine);
}

TEST(ServiceModeE2E, OutsideServiceModeTheServiceAndFilesStay) {
  AttachSimpleModule();
  LayOutInstallFolder();
  ASSERT_TRUE(CompanionService::Start());
  ChildProcess child;
  ASSERT_TRUE(child.Start(kProduct, L"-log"));
  HWND window = WaitForWindow(kCaption, 30000, child.Id());
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(child.Wait(30000), 10);

  EXPECT_EQ(CompanionService::State(), static_cast<DWORD>(SERVICE_RUNNING));
  for (const auto& line : CompanionService::Journal()) EXPECT_EQ(line.find("control"), std::string::npos) << line;
  EXPECT_TRUE(FileExists(kServiceExe));
  ::Sleep(3000);  // longer than the interpreter would wait before deleting
  EXPECT_TRUE(FileExists(kProduct));
  EXPECT_EQ(ReadLogMessages(AppLogPath()).back(), "Click the cancel button,exit=10.");
}

// Cancel's thread may spend a long time stopping the service before it ends
// the run with 10; a Next pressed meanwhile starts nothing: no power check,
// no driver, no flash tool.
TEST(ServiceModeE2E, NextAfterCancelStartsNothingAndTheRunEndsWithTen) {
  AttachSimpleModule();
  LayOutInstallFolder();
  CompanionService::SetDword(companion::kStopMode, companion::kStopSlowly);
  CompanionService::SetDword(companion::kSlowStopMs, 5000);
  ASSERT_TRUE(CompanionService::Start());
  ChildProcess child;
  ASSERT_TRUE(child.Start(kProduct, L"-ForService -log"));
  HWND window = WaitForWindow(kCaption, 90000, child.Id());
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  PressButton(window, kNextButton);
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED), 0);
  EXPECT_EQ(child.Wait(90000), 10);
  const auto lines = ReadLogMessages(AppLogPath());
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Next ignored: the run is being cancelled"));
  for (const char* line : {"IsACadapterConnected return true!", "Start install driver", "Start download thread",
                           " StartDownLoadProcess Enter"}) {
    EXPECT_FALSE(has(line)) << line;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Click the cancel button,exit=10."), lines.end());
  EXPECT_TRUE(CompanionService::RemovedWithin(10000));
}

// The interpreter would expand "%...%" in the program's path into another
// file's name: such a path is logged and never handed to it.
TEST(ServiceModeE2E, ProgramPathWithAPercentSignIsNotHandedToTheInterpreter) {
  AttachSimpleModule();
  const std::wstring folder = L"C:\\Corvane %TEMP% 100%";
  const std::wstring product = folder + L"\\Q760_FWUpdateTool.exe";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW(ProductExe().c_str(), product.c_str(), FALSE));
  ChildProcess child;
  ASSERT_TRUE(child.Start(product, L"-ForService -log"));
  HWND window = WaitForWindow(kCaption, 90000, child.Id());
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(child.Wait(60000), 10);
  ::Sleep(3000);  // longer than the interpreter would wait before deleting
  EXPECT_TRUE(FileExists(product));
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Program path " + std::string(product.begin(), product.end()) +
                              " holds a % sign the command interpreter would expand; it is not deleted.");
}

TEST(ServiceModeE2E, HandshakeWithTheRunningService) {
  LayOutInstallFolder();
  ASSERT_TRUE(CompanionService::Start());
  ASSERT_TRUE(JournalHas("CorvaneFirmwareUpdaterService: handshake ready"));
  ChildProcess child;
  ASSERT_TRUE(child.Start(kProduct, L"-startup"));
  const MessageBoxSeen box = DismissMessageBox(child.Id(), 30000);
  EXPECT_EQ(box.caption, L"MESSAGE");
  EXPECT_EQ(box.text, L"wait success.");
  EXPECT_EQ(child.Wait(30000), 0);
  EXPECT_TRUE(JournalHas("CorvaneFirmwareUpdaterService: handshake answered"));
  EXPECT_EQ(::FindWindowW(nullptr, kCaption), nullptr);
  EXPECT_FALSE(FileExists(L"C:\\CorvaneLog"));
  // Not an exit through the common route: service and files stay.
  EXPECT_EQ(CompanionService::State(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(FileExists(kProduct));
}

}  // namespace
}  // namespace q760::testkit
