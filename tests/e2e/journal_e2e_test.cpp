// The interrupted-update journal across runs on one machine: several runs of
// the program in one prefix, nothing cleared between them but the log
// folder. The module does what the hardware does on a reset: the whole
// module goes and only the flash-mode device is there until it is flashed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testkit/companion_service_control.h"
#include "testkit/e2e_machine.h"
#include "testkit/file_digest.h"
#include "testkit/log_order.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/standins/companion_service/service_settings.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kNextButton = 1015;
constexpr int kNoticeBox = 1017;
constexpr const wchar_t* kJournalKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal";
constexpr const char* kFoundLine = "Module in download mode found, hardware ID: USB\\VID_7E3A&PID_0F10";
constexpr const char* kNoDevice = "No device connected.exit=4";
constexpr const char* kFailed = "Error happens during updating process,exit =17";
constexpr const char* kDone = "Complete process done, exit= 0 .";
constexpr const char* kResetAnswered = "Module already in download mode: restart request answered without a command";
constexpr const char* kKeptLine =
    "The interrupted update stays in the journal: the companion service and the program are kept for the "
    "service's next start";
const std::wstring kScriptPath = L"C:\\journal_tool_script.txt";
const std::wstring kToolRecord = L"C:\\journal_tool_command_line.txt";

// The tool gets the module into download mode, then its write stops half
// way: the module is left there with nothing it can start.
constexpr const char* kCutOffWrite =
    "print \"Please reboot your phone device\\r\\n\"\n"
    "wait-download\n"
    "print \"Device synchronized\\r\\n\"\n"
    "print \"Downloading files (1) of (1): DownLoadsw.fls\\r\\n\"\n"
    "pause 200\n"
    "interrupt\n"
    "print \"Error: write failed at block 812\\r\\n\"\n"
    "exit 1\n";

// The entry's whole text as the registry holds it; "" when there is none.
std::string JournalText() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return "";
  wchar_t text[2048] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  const LONG status = ::RegQueryValueExW(key, L"Entry", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "";
  const std::wstring wide(text);
  return std::string(wide.begin(), wide.end());
}

// Written as an earlier run writes it: the status record's key and the
// journal's made with the descriptor the program gives them (it judges a
// key it finds by its owner and DACL).
void WriteJournalText(const std::string& text) {
  const std::wstring wide(text.begin(), text.end());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:BAD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HKEY key = nullptr;
  // Set again after the creation: Wine applies the parent's inheritable
  // entries in place of the DACL handed to it.
  constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  constexpr REGSAM kAccess = KEY_SET_VALUE | WRITE_DAC | WRITE_OWNER | KEY_WOW64_64KEY;
  LONG made = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvane\\Q760_FWUpdateTool", 0, nullptr, 0, kAccess,
                                &attributes, &key, nullptr);
  if (made == ERROR_SUCCESS) {
    made = ::RegSetKeySecurity(key, kWhat, descriptor);
    ::RegCloseKey(key);
  }
  if (made == ERROR_SUCCESS) {
    made = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, nullptr, 0, kAccess, &attributes, &key, nullptr);
    if (made == ERROR_SUCCESS) made = ::RegSetKeySecurity(key, kWhat, descriptor);
  }
  ::LocalFree(descriptor);
  ASSERT_EQ(made, ERROR_SUCCESS);
  ::RegSetValueExW(key, L"Entry", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The log line that starts with `prefix` (empty when none does).
std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

class JournalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", kToolRecord.c_str());
  }

  SimModule& Module(const std::string& settings = "") {
    SimModule& module = AttachModuleFollowingItsMode("set flash-return 1000\n" + settings);
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
    return module;
  }

  // The flash tool stand-in plays `script`; an empty one: its normal run.
  void ToolScript(const std::string& script) {
    if (script.empty()) {
      standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", nullptr);
      return;
    }
    ASSERT_TRUE(WriteFileBytes(kScriptPath, script));
    standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", kScriptPath.c_str());
  }

  // One run with a fresh log; the tool's record of this run only.
  int RunWithLog(const std::wstring& arguments) {
    ClearProductLogs();
    ::DeleteFileW(kToolRecord.c_str());
    return RunProduct(arguments, 150000);
  }

  bool ToolStarted() { return FileExists(kToolRecord); }
};

// The first run's flash is cut off half way: 17, the entry stays and the
// module is left in download mode. The next Factory run finds the flash-mode
// device, flashes it without a reset, verifies and clears the entry.
TEST_F(JournalE2E, ACutOffFlashIsFinishedByTheNextFactoryRun) {
  SimModule& module = Module();
  ToolScript(kCutOffWrite);
  ASSERT_EQ(RunWithLog(L"-ForFactory -log"), 17);
  auto lines = ReadLogMessages(AppLogPath());
  const std::string written = LineStarting(lines, "Journal entry written: ");
  EXPECT_THAT(written, HasSubstr("attempt 1, Factory run at "));
  EXPECT_THAT(written, HasSubstr("IMEI 864209040000017, 81.20.0103.05 -> 81.20.0104.00, container SHA-256 "));
  EXPECT_TRUE(InOrder(lines, {" StartDownLoadProcess Enter", written, "Reset Module By Serial Enter!", kFailed}));
  const std::string entry = JournalText();
  EXPECT_THAT(entry, HasSubstr("\nattempt=1\n"));
  EXPECT_THAT(entry, HasSubstr("\nmode=Factory\n"));
  EXPECT_THAT(entry, HasSubstr("\nbefore=81.20.0103.05\n"));
  EXPECT_THAT(entry, HasSubstr("\ncarried=81.20.0104.00\n"));
  // The container by the SHA-256 of the file the build carried.
  const std::string carriedSha = Sha256Hex(ReadFileBytes(CarriedContainerFile()));
  EXPECT_THAT(entry, HasSubstr("\nsha256=" + carriedSha + "\n"));
  EXPECT_THAT(written, HasSubstr("container SHA-256 " + carriedSha));
  ASSERT_TRUE(WaitUntil([&] { return module.Trace().find("flash interrupted") != std::string::npos; }, 10000));
  EXPECT_EQ(module.Mode(), "download");

  ToolScript("");
  ASSERT_EQ(RunWithLog(L"-ForFactory -log"), 0);
  lines = ReadLogMessages(AppLogPath());
  const std::string rewritten = LineStarting(lines, "Journal entry written: ");
  const std::string cleared = LineStarting(lines, "Journal entry cleared, the module answers in normal mode: ");
  EXPECT_THAT(rewritten, HasSubstr("attempt 2, Factory run at "));
  EXPECT_THAT(rewritten, HasSubstr("IMEI 864209040000017, 81.20.0103.05 -> 81.20.0104.00")) << "kept from the entry";
  EXPECT_THAT(cleared, HasSubstr("attempt 2, Factory run at "));
  // The one line that names the entry that allowed the flash.
  EXPECT_TRUE(InOrder(lines, {kFoundLine,
                              "Interrupted update in the journal (" + written.substr(23) +
                                  "): the carried firmware is written again",
                              " StartDownLoadProcess Enter", rewritten, kResetAnswered,
                              "Download Finished Successfully!", "ThreadCheckUpdateResult enter", cleared,
                              "Verify OK ! Firmware Updated Successfully !", kDone}));
  EXPECT_FALSE(Has(lines, "Reset Module By Serial Enter!"));
  EXPECT_EQ(JournalText(), "");
  EXPECT_EQ(Count(module.Received(), "CFUN=15"), 1u) << "the first run's reset only";
  EXPECT_THAT(module.Trace(), HasSubstr("normal mode, version 81.20.0104.00"));
}

// Three failed attempts (the first run's and two from the entry, one of
// them a test bench's): the fourth unattended run does not try again, and
// names the reason.
TEST_F(JournalE2E, TheFourthUnattendedRunAfterThreeFailedAttemptsEndsWithFourAndStartsNoTool) {
  Module();
  ToolScript(kCutOffWrite);
  const wchar_t* const runs[] = {L"-ForFactory -log", L"-ForTest -log", L"-ForFactory -log"};
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_EQ(RunWithLog(runs[attempt - 1]), 17) << "attempt " << attempt;
    EXPECT_TRUE(ToolStarted());
    EXPECT_THAT(JournalText(), HasSubstr("\nattempt=" + std::to_string(attempt) + "\n"));
  }
  EXPECT_THAT(JournalText(), HasSubstr("\nbefore=81.20.0103.05\n")) << "kept from the first run";
  EXPECT_EQ(RunWithLog(L"-ForTest -log"), 4);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), kNoDevice);
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("was tried 3 times: the budget is spent; a person should run the "
                                                 "program by hand in Normal mode."));
  EXPECT_FALSE(ToolStarted());
  EXPECT_THAT(JournalText(), HasSubstr("\nattempt=3\n"));
}

// An entry written for another container (say by a newer package): no
// unattended mode flashes the module, and the line names both containers.
TEST_F(JournalE2E, AnEntryForAnotherContainerEndsWithFourAndStartsNoTool) {
  AttachModuleInDownloadMode("set reset-silence never\n");
  const std::string otherSha(64, 'b');
  WriteJournalText("Q760 interrupted update 1\nattempt=1\ntime=2026-12-01T08:00:00Z\nmode=Factory\n"
                   "imei=864209040000017\nbefore=81.20.0103.05\ncarried=81.20.0105.00\nsha256=" +
                   otherSha + "\nend");
  for (const wchar_t* mode : {L"-ForFactory -log", L"-ForTest -log", L"-ForPKNU -log"}) {
    EXPECT_EQ(RunWithLog(mode), 4) << mode;
    const auto lines = ReadLogMessages(AppLogPath());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), kNoDevice);
    EXPECT_THAT(lines[lines.size() - 2], HasSubstr("another firmware (81.20.0105.00, container SHA-256 " + otherSha +
                                                   ") than this program carries (container SHA-256 "));
    EXPECT_FALSE(ToolStarted()) << mode;
  }
  EXPECT_THAT(JournalText(), HasSubstr("sha256=" + otherSha));
}

// Normal mode with an entry: the notice says which update was cut off, and
// Next finishes it.
TEST_F(JournalE2E, NormalModeNamesTheInterruptedUpdateAndFinishesIt) {
  Module();
  ToolScript(kCutOffWrite);
  ASSERT_EQ(RunWithLog(L"-ForFactory -log"), 17);
  ToolScript("");
  ClearProductLogs();
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", 60000);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton); },
                        60000));
  const std::wstring notice = ControlText(window, kNoticeBox);
  EXPECT_THAT(notice, HasSubstr(L"An update did not finish and left the module in download mode:\r\n"
                                L"from 81.20.0103.05 to 81.20.0104.00, started "));
  EXPECT_THAT(notice, HasSubstr(L" UTC.\r\nPress Next"));
  const std::wstring dir = FromUnixPath(Q760_SCREENSHOT_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  EXPECT_TRUE(SaveWindowBitmap(window, dir + L"\\journal_notice.bmp"));
  PressButton(window, kNextButton);
  EXPECT_EQ(product.Wait(150000), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(LineStarting(lines, "Journal entry written: "), HasSubstr("attempt 2, Normal run at "));
  EXPECT_EQ(lines.back(), kDone);
  EXPECT_EQ(JournalText(), "");
}

// The tool fails but the module comes back on its old firmware: the next
// run finds it answering, clears the entry and updates it the usual way.
TEST_F(JournalE2E, AModuleBackOnItsOldVersionClearsTheEntryAndTheNextRunTakesTheUsualPath) {
  SimModule& module = Module("set reset-silence 2000\n");
  ToolScript(
      "print \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n\"\n"
      "print \"Error: no answer from the device\\r\\n\"\nexit 1\n");
  ASSERT_EQ(RunWithLog(L"-ForFactory -log"), 17);
  EXPECT_THAT(JournalText(), HasSubstr("\nattempt=1\n"));
  ASSERT_TRUE(WaitUntil([&] { return module.Trace().find("normal mode, version 81.20.0103.05") != std::string::npos; },
                        20000));
  ::Sleep(500);  // the module's nodes follow its mode file

  ToolScript("");
  ASSERT_EQ(RunWithLog(L"-ForFactory -log"), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(LineStarting(lines, "Journal entry cleared"), HasSubstr("attempt 1, Factory run at "));
  EXPECT_TRUE(InOrder(lines, {"GetDeviceHardID Done", LineStarting(lines, "Journal entry cleared"),
                              LineStarting(lines, "Journal entry written: "), "Reset Module By Serial Enter!",
                              "Verify OK ! Firmware Updated Successfully !", kDone}));
  EXPECT_THAT(LineStarting(lines, "Journal entry written: "), HasSubstr("attempt 1, Factory run at "));
  EXPECT_FALSE(Has(lines, "download mode found"));
  EXPECT_EQ(JournalText(), "");
}


// The service's run: the product it starts, Next pressed once the window
// offers it. Returns the exit code (negative: the run could not be followed).
int ServiceRun(std::wstring* notice = nullptr) {
  if (!CompanionService::Start()) return -1;
  HWND window = WaitForWindow(kCaption, 120000);
  if (window == nullptr) return -2;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  HANDLE product = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (product == nullptr) return -3;
  if (!WaitUntil([&] { return ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton); }, 60000))
    return -4;
  if (notice != nullptr) *notice = ControlText(window, kNoticeBox);
  PressButton(window, kNextButton);
  DWORD code = 0;
  const bool ended = ::WaitForSingleObject(product, 150000) == WAIT_OBJECT_0 && ::GetExitCodeProcess(product, &code);
  ::CloseHandle(product);
  return ended ? static_cast<int>(code) : -5;
}

// Service mode: a cut-off flash keeps the service and both programs, so the
// service's next start finishes the update; then the usual removal follows.
TEST_F(JournalE2E, UnderTheServiceACutOffFlashKeepsTheServiceUntilItsNextStartFinishesTheUpdate) {
  SimModule& module = Module();
  const std::wstring folder = L"C:\\Program Files\\Corvane";
  const std::wstring product = folder + L"\\Q760_FWUpdateTool.exe";
  const std::wstring serviceExe = folder + L"\\CorvaneFWupdateService.exe";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW(ProductExe().c_str(), product.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(CompanionService::BuiltExe().c_str(), serviceExe.c_str(), FALSE));
  ASSERT_TRUE(CompanionService::Install(L"\"" + serviceExe + L"\""));
  CompanionService::SetDword(companion::kStartProduct, 1);
  CompanionService::SetText(companion::kProductArgs, L"-ForService -log");
  ASSERT_TRUE(WriteFileBytes(kScriptPath, kCutOffWrite));
  standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str());
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", kScriptPath.c_str());
  ClearProductLogs();
  ASSERT_EQ(ServiceRun(), 17);
  auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kKeptLine);
  EXPECT_TRUE(InOrder(lines, {kFailed, kKeptLine}));
  EXPECT_FALSE(Has(lines, "pAppFullName="));
  EXPECT_THAT(JournalText(), HasSubstr("\nmode=Service\n"));
  EXPECT_TRUE(CompanionService::Installed());
  EXPECT_TRUE(FileExists(serviceExe));
  ::Sleep(3000);  // longer than the interpreter would wait before deleting
  EXPECT_TRUE(FileExists(product));
  EXPECT_EQ(module.Mode(), "download");

  // The service's next start (the notebook restarted): the same package.
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", nullptr);
  ASSERT_TRUE(CompanionService::RequestStop());
  ASSERT_TRUE(CompanionService::WaitForState(SERVICE_STOPPED, 30000));
  ClearProductLogs();
  std::wstring notice;
  ASSERT_EQ(ServiceRun(&notice), 0);
  EXPECT_THAT(notice, HasSubstr(L"from 81.20.0103.05 to 81.20.0104.00, started "));
  lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(LineStarting(lines, "Journal entry written: "), HasSubstr("attempt 2, Service run at "));
  EXPECT_TRUE(InOrder(lines, {kFoundLine, kResetAnswered, "Verify OK ! Firmware Updated Successfully !", kDone}));
  EXPECT_FALSE(Has(lines, kKeptLine));
  EXPECT_EQ(JournalText(), "");
  EXPECT_TRUE(CompanionService::RemovedWithin(10000));
  EXPECT_FALSE(FileExists(serviceExe));
  EXPECT_TRUE(WaitUntil([&] { return !FileExists(product); }, 30000));
}

}  // namespace
}  // namespace q760::testkit
