// The shipped 32-bit program updating the simulated module under WoW64: a
// whole update over the serial port, a whole update over MBIM through the
// 32-bit build of the stand-in Mobile Broadband server, and a failed
// verification that leaves the extracted payload to look at. Every product
// start is an emulated 32-bit process, so each case starts it once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/log_order.h"
#include "testkit/mbn_standin/standin_control.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kCarriedVersion = "81.20.0104.00";  // the stand-in container's
constexpr const char* kDone = "Complete process done, exit= 0 .";
// A whole update of the emulated program, with room for a busy machine.
constexpr DWORD kUpdateTimeoutMs = 180000;

std::wstring WorkFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vmrDrivertemp";
}

const std::vector<std::string> kWholeUpdate = {
    " StartDownLoadProcess Enter",
    "Download Process start...",
    "Restart module success! Wait device synchronized!",
    "Device synchronized...",
    "Download Success!",
    "Download Finished Successfully!",
    "ThreadCheckUpdateResult enter",
    std::string("Check result, DevVer:") + kCarriedVersion + ", FlsVer:" + kCarriedVersion,
    "Verify OK ! Firmware Updated Successfully !",
    "Start clear temp files process",
    kDone,
};

class Win32Update : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    AddDeviceNode(MakerModuleNode());
  }

  // The module on COM12 with its built-in answers plus `settings`; the flash
  // tool stand-in that the program extracts finds it through its folder.
  void StartModule(const std::string& settings = "") {
    module_ = std::make_unique<SimModule>();
    ASSERT_TRUE(module_->Start("set reset-silence never\nset flash-return 1000\n" + settings, L"COM12"));
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module_->Dir().c_str());
  }

  // Runs the program to its end by itself; the exit code (-1: not in time).
  int Run(const std::wstring& arguments) {
    if (!product_.Start(ProductExe(), arguments)) return -2;
    BOOL wow64 = FALSE;
    ::IsWow64Process(product_.Handle(), &wow64);
    EXPECT_TRUE(wow64) << "the product did not run as a 32-bit process";
    return product_.Wait(kUpdateTimeoutMs);
  }

  std::string Trace() const { return module_ ? module_->Trace() : std::string(); }

  std::unique_ptr<SimModule> module_;
  ChildProcess product_;
};

TEST_F(Win32Update, FactoryModeOverTheSerialPortUpdatesToZero) {
  AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  StartModule();
  EXPECT_EQ(Run(L"-ForFactory -log"), 0) << Trace();
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Contains("Module connected with 1 ,(COM==1,MBIM==2,NONE==0)!"));
  EXPECT_TRUE(InOrder(lines, kWholeUpdate));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kDone);
  EXPECT_THAT(module_->Received(), HasSubstr("AT+CFUN=15\r"));
  EXPECT_EQ(module_->Mode(), "normal");
  EXPECT_FALSE(FileExists(WorkFolder())) << "the work folder is removed after a verified update";
}

// No "PC UI" port: the identity query, the reset and the verification go
// through the Mobile Broadband service, here the stand-in's 32-bit build
// loaded into the program (it passes each command on to the module).
TEST_F(Win32Update, TestModeOverMbimUpdatesToZeroThroughThe32BitServer) {
  ASSERT_TRUE(MbnStandin::Register());
  MbnStandin::Reset();
  MbnStandin::SetPort(L"COM12");
  StartModule();
  EXPECT_EQ(Run(L"-ForTest -log"), 0) << Trace();
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Contains("Module connected with 2 ,(COM==1,MBIM==2,NONE==0)!"));
  EXPECT_TRUE(InOrder(lines, {"ResetModuleByMbim Enter!", "ResetMbim by at+cfun=15!"}));
  EXPECT_TRUE(InOrder(lines, kWholeUpdate));
  const auto commands = MbnStandin::Commands();
  EXPECT_THAT(commands, Contains(std::string("AT+GMM", 7)));
  EXPECT_THAT(commands, Contains(std::string("AT+CGSN?", 9)));
  EXPECT_THAT(module_->Received(), HasSubstr("at+cfun=15\r"));
  EXPECT_EQ(module_->Mode(), "normal");
}

// The module comes back with another version: 18, and the work folder stays
// with the payload set a 32-bit program on 64-bit Windows must choose.
TEST_F(Win32Update, VerificationMismatchEndsWith18LeavingThe64BitSetExtracted) {
  AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  StartModule("set version-after-flash 81.20.0103.05\n");
  EXPECT_EQ(Run(L"-ForFactory -log"), 18) << Trace();
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {std::string("Check result, DevVer:81.20.0103.05, FlsVer:") + kCarriedVersion,
                              "Verify Fail, please try again !", "Verify return invalid. exit=18"}));
  const std::wstring folder = WorkFolder() + L"\\";
  for (const wchar_t* file : {L"DownloadTool.exe", L"DownloadTool.dll", L"dpinst.exe"}) {
    SCOPED_TRACE(std::string(file, file + wcslen(file)));
    EXPECT_EQ(MachineOf(folder + file), IMAGE_FILE_MACHINE_AMD64);
  }
}

}  // namespace
}  // namespace q760::testkit
