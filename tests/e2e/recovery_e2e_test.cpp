// A module that an interrupted update left in download mode: present only
// as the flash-mode device that the carried driver package serves. Normal
// mode offers to write the carried firmware again; the unattended modes end
// as for a missing module and say what they saw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/log_order.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kNextButton = 1015;
constexpr int kCancelButton = 1016;
constexpr int kNoticeBox = 1017;
constexpr const char* kCarriedVersion = "81.20.0104.00";  // the stand-in container's
constexpr const char* kFoundLine = "Module in download mode found, hardware ID: USB\\VID_7E3A&PID_0F10";
constexpr const char* kUnattendedLine =
    "A module in download mode was seen; it is flashed again only in Normal mode, run by hand.";
constexpr const char* kNoDevice = "No device connected.exit=4";
constexpr const char* kResetAnswered = "Module already in download mode: restart request answered without a command";

std::wstring WorkFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vmrDrivertemp";
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RecoveryE2E : public ::testing::Test {
 protected:
  void SetUp() override { NoCrashDebugger(); }

  // The module in download mode; `settings` as docs/SIM_MODULE.md gives them.
  SimModule& ModuleInDownloadMode(const std::string& settings = "set flash-return 1000\n") {
    SimModule& module = AttachModuleInDownloadMode("set reset-silence never\n" + settings);
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
    return module;
  }

  // Starts the program in Normal mode and waits until Next can be pressed.
  HWND StartUntilNext() {
    HWND window = StartProductWindow(product_, L"-log", 60000);
    if (window != nullptr) {
      WaitUntil([&] { return ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton); }, 60000);
    }
    return window;
  }

  ChildProcess product_;
};

// The window names what was found instead of the module's identity, the
// carried firmware's identity as always; Next writes the firmware, the tool's
// restart request gets no command, and the module comes back with it.
TEST_F(RecoveryE2E, NormalModeOffersTheCarriedFirmwareAndNextWritesIt) {
  SimModule& module = ModuleInDownloadMode();
  HWND window = StartUntilNext();
  ASSERT_NE(window, nullptr);
  const std::wstring notice = ControlText(window, kNoticeBox);
  EXPECT_THAT(notice, HasSubstr(L"download mode"));
  EXPECT_THAT(notice, HasSubstr(L"did not finish"));
  EXPECT_THAT(notice, HasSubstr(L"Next"));
  EXPECT_EQ(ControlText(window, 1007), L"ModuleID:   unknown (download mode)");
  EXPECT_EQ(ControlText(window, 1008), L"FWVersion: unknown");
  EXPECT_EQ(ControlText(window, 1014), L"IMEI:   unknown");
  EXPECT_EQ(ControlText(window, 1010), L"FlsModuleID: Q760");
  EXPECT_EQ(ControlText(window, 1011), L"FlsVersion:   81.20.0104.00");
  EXPECT_TRUE(ControlVisible(window, kCancelButton));
  const std::wstring dir = FromUnixPath(Q760_SCREENSHOT_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  EXPECT_TRUE(SaveWindowBitmap(window, dir + L"\\recovery_notice.bmp"));

  PressButton(window, kNextButton);
  EXPECT_EQ(product_.Wait(150000), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"GetDeviceHardID Done", kFoundLine, "OS type = 2 ,(win7==1,win8orlater == 2) !",
                              "Collating resources Done!", "Start install driver", " StartDownLoadProcess Enter",
                              "Download Process start...", kResetAnswered,
                              "Restart module success! Wait device synchronized!", "Device synchronized...",
                              "Download Finished Successfully!", "ThreadCheckUpdateResult enter",
                              std::string("Check result, DevVer:") + kCarriedVersion + ", FlsVer:" + kCarriedVersion,
                              "Verify OK ! Firmware Updated Successfully !", "Complete process done, exit= 0 ."}));
  for (const char* absent : {kNoDevice, kUnattendedLine, "Reset Module By Serial Enter!", "ResetModuleByMbim Enter!"}) {
    EXPECT_FALSE(Has(lines, absent)) << absent;
  }
  EXPECT_EQ(module.Mode(), "normal");
  EXPECT_THAT(module.Trace(), HasSubstr(std::string("normal mode, version ") + kCarriedVersion));
  const std::string heard = module.Received();
  EXPECT_THAT(heard, Not(HasSubstr("CFUN"))) << "no restart command";
  EXPECT_THAT(heard, Not(HasSubstr("sw_reset")));
}

// Cancel on the notice ends as on the warning; nothing is written.
TEST_F(RecoveryE2E, CancelOnTheNoticeEndsWithTenAndLeavesTheModuleAlone) {
  SimModule& module = ModuleInDownloadMode();
  HWND window = StartUntilNext();
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(product_.Wait(60000), 10);
  EXPECT_EQ(ReadLogMessages(AppLogPath()).back(), "Click the cancel button,exit=10.");
  EXPECT_EQ(module.Mode(), "download");
  EXPECT_EQ(module.Received(), "");
}

// The flash goes through but the module never shows under its normal ID
// again: the verification's 19, as for any update.
TEST_F(RecoveryE2E, AModuleThatNeverComesBackAfterTheFlashEndsWithNineteen) {
  SimModule& module = ModuleInDownloadMode("set flash-return never\n");
  HWND window = StartUntilNext();
  ASSERT_NE(window, nullptr);
  PressButton(window, kNextButton);
  EXPECT_EQ(product_.Wait(150000), 19);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {kFoundLine, kResetAnswered, "Download Finished Successfully!",
                              "No normal mode device found within 30s!", "No devcie found for verify. exit=19"}));
  EXPECT_EQ(lines.back(), "No devcie found for verify. exit=19");
  EXPECT_EQ(module.Mode(), "download");
}

// Unattended runs never flash a module they could not identify: exit 4 and
// its line as without a module, after a line that tells the operator.
TEST_F(RecoveryE2E, UnattendedModesEndWithFourAndSayWhatTheySaw) {
  SimModule& module = ModuleInDownloadMode();
  for (const wchar_t* mode : {L"-ForFactory -log", L"-ForTest -log", L"-ForPKNU -log"}) {
    ClearProductLogs();
    EXPECT_EQ(RunProduct(mode), 4) << mode;
    const auto lines = ReadLogMessages(AppLogPath());
    EXPECT_TRUE(InOrder(lines, {"GetDeviceHardID Done", kFoundLine, kUnattendedLine, kNoDevice}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kNoDevice);
    EXPECT_EQ(::GetFileAttributesW(WorkFolder().c_str()), INVALID_FILE_ATTRIBUTES) << "no payload written";
  }
  EXPECT_EQ(module.Mode(), "download");
  EXPECT_EQ(module.Received(), "");
}

// Neither the module nor a device of the flash driver's: as today, whatever
// else the machine holds under the maker's vendor ID.
TEST_F(RecoveryE2E, NoFlashModeDeviceEndsWithFourAsBefore) {
  DeviceNode other = FlashModeNode();
  other.deviceId = L"VID_7E3A&PID_0F11";
  ASSERT_TRUE(AddDeviceNode(other));
  EXPECT_EQ(RunProduct(L"-log"), 4);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kNoDevice);
  for (const std::string& line : lines) EXPECT_THAT(line, Not(HasSubstr("download mode")));
}

}  // namespace
}  // namespace q760::testkit
