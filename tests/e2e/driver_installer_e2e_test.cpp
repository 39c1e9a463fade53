// Unattended runs of the real program in which the driver installer cannot
// be started: the run must end with its exit code and log line at once, and
// no box may come up to wait for a click that never comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr const wchar_t* kJournal = L"C:\\driver_installer_journal.txt";

std::wstring Installer() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vmrDrivertemp\\dpinst.exe";
}

// Puts a file that is not a program in the installer's place once the
// program has written it out and closed it (it writes each payload file
// under an exclusive handle in one go). False when that did not happen in time.
bool SpoilInstallerOnceWritten(DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (::GetTickCount64() < end) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(Installer().c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0) {
      HANDLE file = ::CreateFileW(Installer().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        const char text[] = "not a program\r\n";
        DWORD written = 0;
        ::WriteFile(file, text, sizeof text - 1, &written, nullptr);
        ::CloseHandle(file);
        return true;
      }
    }
    ::Sleep(2);
  }
  return false;
}

BOOL CALLBACK CollectVisible(HWND window, LPARAM list) {
  if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Waits for the program's end; every visible window other than its main
// window that comes up meanwhile is noted ("caption [class]") and closed, so
// a box fails the test instead of holding it.
int WaitWatchingWindows(ChildProcess& product, DWORD timeoutMs, std::vector<std::string>& others) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  int code = -1;
  while (code == -1 && ::GetTickCount64() < end) {
    code = product.Wait(50);
    std::vector<HWND> windows;
    ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(window, &owner);
      wchar_t caption[256] = {};
      wchar_t className[256] = {};
      ::GetWindowTextW(window, caption, 256);
      ::GetClassNameW(window, className, 256);
      if (owner == product.Id() && std::wstring(caption) == kCaption) continue;
      if (owner != product.Id() && std::wstring(className) != L"#32770") continue;  // the desktop's own
      const std::wstring seen = std::wstring(caption) + L" [" + className + L"]";
      const std::string narrow(seen.begin(), seen.end());
      if (std::find(others.begin(), others.end(), narrow) == others.end()) others.push_back(narrow);
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }
  return code;
}

class DriverInstallerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    AddDeviceNode(MakerModuleNode());
    AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
    module_ = std::make_unique<SimModule>();
    ASSERT_TRUE(module_->Start("set reset-silence never\nset flash-return 1000\n", L"COM12"));
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module_->Dir().c_str());
  }
  std::unique_ptr<SimModule> module_;
};

TEST_F(DriverInstallerE2E, FactoryRunWithAnInstallerThatIsNotAProgramEndsWith12AndNoBox) {
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-log -ForFactory"));
  ASSERT_TRUE(SpoilInstallerOnceWritten(60000));
  std::vector<std::string> others;
  EXPECT_EQ(WaitWatchingWindows(product, 120000, others), 12);
  EXPECT_EQ(others, std::vector<std::string>{});
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Fail to install driver (dpinst.exe not execute), exit=12 !");
  // The failed start came back at once, and the end followed it without a
  // pause. The shipped 32-bit program, translated by the emulator, takes
  // longer over its own steps.
  const auto records = ReadTimedLogRecords(AppLogPath());
  const long tried = LoggedAtMs(records, "Load driver to begin");
  const long failed = LoggedAtMs(records, lines.back());
  ASSERT_GE(tried, 0);
  EXPECT_LT(failed - tried, ProgramUnderEmulation() ? 15000 : 5000);
  const long ended = product.EndedAtMs();
  ASSERT_GE(ended, 0);
  EXPECT_LT(ended - failed, ProgramUnderEmulation() ? 2900 : 2000) << "no pause before this exit";
}

TEST_F(DriverInstallerE2E, FactoryRunWhoseInstallerIsSpoiledBeforeTheRemovalEndsWith20AndNoBox) {
  ChildProcess product;
  ASSERT_TRUE(product.Start(ProductExe(), L"-log -ForFactory"));
  // Once the driver is in, the installer's file is taken away from the
  // removal at the end of the update (it can be overwritten once it has ended).
  const ULONGLONG end = ::GetTickCount64() + 60000;
  while (ReadFileBytes(kJournal).find("installed oem") == std::string::npos && ::GetTickCount64() < end) ::Sleep(20);
  ASSERT_TRUE(SpoilInstallerOnceWritten(30000));
  std::vector<std::string> others;
  EXPECT_EQ(WaitWatchingWindows(product, 150000, others), 20);
  EXPECT_EQ(others, std::vector<std::string>{});
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  // The spoiled installer is found out before it would be started.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "UnInstallDriverFuc Enter.");
  EXPECT_EQ(lines[lines.size() - 2].rfind("Payload file ", 0), 0u) << lines[lines.size() - 2];
  EXPECT_TRUE(lines.back().rfind("Fail to uninstall driver (dpinst.exe not execute), errorCode=", 0) == 0 &&
              lines.back().size() > 70 && lines.back().substr(lines.back().size() - 9) == ". exit=20")
      << lines.back();
}

}  // namespace
}  // namespace q760::testkit
