// The start-up phase of the real program after the environment gates: the
// work folder and its payload, the carried firmware's identity from the
// container tool, the module's checks, and how each run mode ends the phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/window_driver.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kCancelButton = 1016;
// What the project's stand-in container carries and the simulated module
// reports by default.
const std::string kFlsIdentityLine = "Get fls FWversion:81.20.0104.00,ModuleID\xA3\xBAQ760";
// Generous: the shipped 32-bit program runs these scenarios too, emulated
// (make test-win32), several times slower.
constexpr DWORD kWindowTimeoutMs = 120000;

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return temp;
}

std::wstring WorkFolder() { return TempFolder() + L"vmrDrivertemp\\"; }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The window's text of `id` once it starts with `prefix` (the posted
// identities are shown just after the window appears), or what it held last.
std::wstring WaitForText(HWND window, int id, const std::wstring& prefix, DWORD timeoutMs = 60000) {
  const DWORD start = ::GetTickCount();
  std::wstring text = ControlText(window, id);
  while (text.compare(0, prefix.size(), prefix) != 0 && ::GetTickCount() - start < timeoutMs) {
    ::Sleep(50);
    text = ControlText(window, id);
  }
  return text;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Starts the program in Normal mode with something of another party's
// where its work folder goes (`left`). Only an earlier run's own folder is
// removed (owned by Administrators, protected, no link, where its path
// says; Wine reports every folder as the user's, so none is here): the run
// leaves the rest as it is, says so in one line and works in a folder of
// its own beside it, whose path it returns (from that line). Cancel then
// ends the run with 10.
std::wstring RunBesideWhatWasLeft(const std::wstring& left) {
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", kWindowTimeoutMs);
  EXPECT_NE(window, nullptr);
  if (window == nullptr) return L"";
  const auto lines = ReadLogMessages(AppLogPath());
  const std::string start = "Work folder " + Narrow(left) + " ";
  const std::string middle = "; it is left as it is, and this run works in ";
  std::wstring fresh;
  for (const std::string& line : lines) {
    const size_t at = line.find(middle);
    if (line.rfind(start, 0) != 0 || at == std::string::npos || line.back() != '.') continue;
    const std::string path = line.substr(at + middle.size(), line.size() - at - middle.size() - 1);
    fresh.assign(path.begin(), path.end());
  }
  EXPECT_EQ(fresh.rfind(TempFolder() + L"vmrDrivertemp-", 0), 0u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(FileExists(fresh + L"FlsTool.exe"));
  EXPECT_TRUE(Has(lines, kFlsIdentityLine));
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(120000), 10);
  return fresh;
}

TEST(StartupPhaseE2E, NormalModeShowsBothIdentitiesAndTheWarningWithThe64BitSet) {
  AttachSimpleModule();
  const std::wstring record = L"C:\\fls_tool_record.txt";
  standin::SetSetting(L"Q760_FLS_TOOL_RECORD", record.c_str());
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);

  EXPECT_EQ(WaitForText(window, 1010, L"FlsModuleID: Q"), L"FlsModuleID: Q760");
  EXPECT_EQ(WaitForText(window, 1011, L"FlsVersion:   8"), L"FlsVersion:   81.20.0104.00");
  EXPECT_EQ(WaitForText(window, 1007, L"ModuleID:   Q"), L"ModuleID:   Q760");
  EXPECT_EQ(ControlText(window, 1008), L"FWVersion: 81.20.0103.05");
  EXPECT_EQ(ControlText(window, 1014), L"IMEI:   864209040000017");
  // The notice view with the warning, Next and Cancel.
  EXPECT_TRUE(ControlVisible(window, 1017));
  EXPECT_NE(ControlText(window, 1017), L"");
  EXPECT_TRUE(ControlVisible(window, 1015));
  EXPECT_TRUE(ControlVisible(window, kCancelButton));
  EXPECT_FALSE(ControlVisible(window, 1002));
  const std::wstring dir = FromUnixPath(Q760_SCREENSHOT_DIR);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  EXPECT_TRUE(SaveWindowBitmap(window, dir + L"\\startup_normal_mode.bmp"));

  // The container tool got exactly its command line, in the work folder.
  const std::wstring folder = WorkFolder();
  EXPECT_EQ(ReadFileBytes(record), "  -x DownLoadsw.fls\n" +
                                       std::string(folder.begin(), folder.end() - 1) + "\n");
  // 64-bit Windows: the 64-bit set, with its file names, beside the
  // container, its tool and what the tool unpacked.
  EXPECT_EQ(NamesInFolder(folder), (std::vector<std::wstring>{L"DownLoadsw", L"DownLoadsw.fls", L"DownloadTool.dll",
                                                         L"DownloadTool.exe", L"FlashUSB.inf", L"FlashUsb.sys",
                                                         L"FlsTool.exe", L"dpinst.exe", L"flashusb.cat"}));
  EXPECT_EQ(MachineOf(folder + L"DownloadTool.exe"), IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(MachineOf(folder + L"dpinst.exe"), IMAGE_FILE_MACHINE_AMD64);

  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(Has(lines, "Collating resources Enter!"));
  EXPECT_TRUE(Has(lines, "Collating resources Done!"));
  EXPECT_TRUE(Has(lines, kFlsIdentityLine));
  EXPECT_FALSE(Has(lines, "Check if fls is newer than device fw.")) << "Normal mode applies no version rule";
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(120000), 10);
}

TEST(StartupPhaseE2E, AFolderAnotherPartyLeftIsLeftAsItIs) {
  AttachSimpleModule();
  const std::wstring folder = WorkFolder();
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((folder + L"old").c_str(), nullptr));
  const std::vector<std::wstring> names{folder + L"stale.txt", folder + L"old\\readonly.bin", folder + L"DownLoadsw.fls"};
  for (const std::wstring& name : names) ASSERT_TRUE(WriteFileBytes(name, "left over from an earlier run"));
  ::SetFileAttributesW((folder + L"old\\readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY);

  RunBesideWhatWasLeft(folder);
  for (const std::wstring& name : names) EXPECT_EQ(ReadFileBytes(name), "left over from an earlier run");
  EXPECT_FALSE(FileExists(folder + L"FlsTool.exe"));
}

// The user's temporary folder with a space and characters that neither the
// OEM nor the ANSI code page has: the work folder, the tool and the load map
// are all reached by their wide paths. The load map's version fills its 40
// bytes with no NUL (and is followed by other text in the file).
TEST(StartupPhaseE2E, TemporaryFolderWithSpaceAndCharactersOutsideTheCodePage) {
  AttachSimpleModule();
  const std::wstring temp = L"C:\\users\\\x0395\x03bb\x03ad\x03bd\x03b7 \x674e\\Temp";
  ::CreateDirectoryW(L"C:\\users\\\x0395\x03bb\x03ad\x03bd\x03b7 \x674e", nullptr);
  ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  standin::SetSetting(L"Q760_FLS_TOOL", L"long-version");
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WaitForText(window, 1011, L"FlsVersion:   8"), L"FlsVersion:   81.20.0104.00_T01_THE.FORTY.CHARACTERS.X");
  EXPECT_TRUE(FileExists(temp + L"\\vmrDrivertemp\\DownLoadsw\\Q760_LoadMap0_system.bin"));
  EXPECT_TRUE(Has(ReadLogMessages(AppLogPath()),
                  "Get fls FWversion:81.20.0104.00_T01_THE.FORTY.CHARACTERS.X,ModuleID\xA3\xBAQ760"));
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(120000), 10);
}

// No usable temporary folder (its name is longer than a path may be): the
// work folder goes into the current directory.
TEST(StartupPhaseE2E, WithoutATemporaryFolderTheCurrentDirectoryServes) {
  AttachSimpleModule();
  const std::wstring tooLong = L"C:\\" + std::wstring(300, L't');
  ::SetEnvironmentVariableW(L"TMP", tooLong.c_str());
  ::SetEnvironmentVariableW(L"TEMP", tooLong.c_str());
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760 current", nullptr));
  ASSERT_TRUE(::SetCurrentDirectoryW(L"C:\\q760 current"));
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(FileExists(L"C:\\q760 current\\vmrDrivertemp\\DownLoadsw\\Q760_LoadMap0_system.bin"));
  EXPECT_TRUE(Has(ReadLogMessages(AppLogPath()), kFlsIdentityLine));
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(120000), 10);
}

struct Outcome {
  int exitCode = -1;
  bool windowSeen = false;
  std::vector<std::string> log;
};

Outcome RunToTheEnd(const std::wstring& exe, const std::wstring& arguments) {
  Outcome outcome;
  ChildProcess child;
  if (!child.Start(exe, arguments)) return outcome;
  const DWORD start = ::GetTickCount();
  while (child.Running() && ::GetTickCount() - start < 240000) {
    if (WaitForWindow(kCaption, 0, child.Id()) != nullptr) outcome.windowSeen = true;
    ::Sleep(20);
  }
  outcome.exitCode = child.Wait(0);
  outcome.log = ReadLogMessages(AppLogPath());
  return outcome;
}

// The carried firmware's version cannot be read (no load map): no update
// could ever be verified, so none is offered. Normal mode says why and keeps
// the window (Next does nothing, Cancel ends it). (Test mode, unattended,
// ends with 11: below, with a container tool that runs too long.)
TEST(StartupPhaseE2E, UnreadableCarriedVersionOffersNoUpdate) {
  AttachSimpleModule();
  standin::SetSetting(L"Q760_FLS_TOOL", L"no-loadmap");
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WaitForText(window, 1000, L"The firmware version"),
            L"The firmware version of this package cannot be read. Press Cancel.");
  PressButton(window, 1015);  // Next
  ::Sleep(500);
  EXPECT_TRUE(product.Running());
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(120000), 10);
  auto log = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(Has(log, "The carried firmware's version could not be read; no update is offered"));
  EXPECT_TRUE(Has(log, "Next ignored, ConfirmStage=0"));
}

TEST(StartupPhaseE2E, AFileWhereTheWorkFolderGoesIsLeftAsItIs) {
  AttachSimpleModule();
  const std::wstring file = TempFolder() + L"vmrDrivertemp";
  ASSERT_TRUE(WriteFileBytes(file, "a file of another party's"));
  RunBesideWhatWasLeft(file + L"\\");
  EXPECT_EQ(ReadFileBytes(file), "a file of another party's");
}

// A left-over container held open by another program changes nothing: the
// folder is not the program's own, and stays as it is.
TEST(StartupPhaseE2E, ALeftOverFolderWithAHeldFileIsLeftAsItIs) {
  AttachSimpleModule();
  const std::wstring folder = WorkFolder();
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  HANDLE held = ::CreateFileW((folder + L"DownLoadsw.fls").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunBesideWhatWasLeft(folder);
  ::CloseHandle(held);
  EXPECT_EQ(NamesInFolder(folder), (std::vector<std::wstring>{L"DownLoadsw.fls"}));
}

// The work folder's place is a link to another folder holding files (made
// before the scenario starts, tests/e2e/hooks/link_work_folder.sh): nothing
// behind the link changes.
TEST(StartupPhaseE2E, ALinkWhereTheWorkFolderGoesChangesNothingBehindIt) {
  const std::wstring behind = L"C:\\q760 behind the link\\";
  ASSERT_EQ(ReadFileBytes(WorkFolder() + L"kept.txt"), "kept") << "the link was not made";
  AttachSimpleModule();
  RunBesideWhatWasLeft(WorkFolder());
  EXPECT_EQ(ReadFileBytes(behind + L"kept.txt"), "kept");
  EXPECT_EQ(ReadFileBytes(behind + L"inner\\kept.txt"), "kept too");
  std::vector<std::wstring> names = NamesInFolder(behind);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"inner", L"kept.txt"}));
}

// A copy of the program whose resource type "EXE" is renamed in the file (the
// resource directory names each type once): the container tool, the flash
// tool and the driver installer are missing. Each missing file is logged
// and skipped, and then the container tool cannot be started.
TEST(StartupPhaseE2E, ContainerToolThatCannotStartEndsWithSix) {
  AttachSimpleModule();
  std::string program = ReadFileBytes(ProductExe());
  const std::string typeName("\x03\0E\0X\0E\0", 8);  // length, then UTF-16
  const size_t at = program.find(typeName);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(program.find(typeName, at + 1), std::string::npos);
  program[at + 6] = 'Q';
  const std::wstring copy = L"C:\\q760_no_exe_resources\\Q760_FWUpdateTool.exe";
  ::CreateDirectoryW(L"C:\\q760_no_exe_resources", nullptr);
  HANDLE file = ::CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, program.data(), static_cast<DWORD>(program.size()), &written, nullptr);
  ::CloseHandle(file);
  ASSERT_EQ(written, program.size());

  const Outcome outcome = RunToTheEnd(copy, L"-log");
  EXPECT_EQ(outcome.exitCode, 6);
  EXPECT_FALSE(outcome.windowSeen);
  const auto enter = std::find(outcome.log.begin(), outcome.log.end(), "Collating resources Enter!");
  ASSERT_NE(enter, outcome.log.end());
  // FlsTool.exe, DownloadTool.exe and dpinst.exe; the rest is written. The
  // missing tool is found out before its start, by the compare with the
  // program's resources.
  const std::wstring tool = WorkFolder() + L"FlsTool.exe";
  EXPECT_EQ(std::vector<std::string>(enter, outcome.log.end()),
            (std::vector<std::string>{"Collating resources Enter!", "FindResource error=0x715",
                                      "FindResource error=0x715", "FindResource error=0x715",
                                      "Collating resources Done!",
                                      "Payload file " + std::string(tool.begin(), tool.end()) +
                                          " is not the program's own copy; it is not run.",
                                      "Create parse fls process failed, eixt=6"}));
  EXPECT_FALSE(FileExists(WorkFolder() + L"FlsTool.exe"));
  EXPECT_TRUE(FileExists(WorkFolder() + L"DownLoadsw.fls"));
  EXPECT_TRUE(FileExists(WorkFolder() + L"FlashUSB.inf"));
}

TEST(StartupPhaseE2E, ModuleThatDoesNotAnswerEndsWithNine) {
  AttachModule("command AT\n  silent\n");
  const Outcome outcome = RunToTheEnd(ProductExe(), L"-log");
  EXPECT_EQ(outcome.exitCode, 9);
  EXPECT_FALSE(outcome.windowSeen);
  ASSERT_FALSE(outcome.log.empty());
  EXPECT_EQ(outcome.log.back(), "Check module connect fail (Can not open device),exit = 9");
  EXPECT_TRUE(Has(outcome.log, kFlsIdentityLine));
}

TEST(StartupPhaseE2E, ModuleOfAnotherModelEndsWithFour) {
  AttachModule("set model T290\n");
  const Outcome outcome = RunToTheEnd(ProductExe(), L"-log");
  EXPECT_EQ(outcome.exitCode, 4);
  EXPECT_FALSE(outcome.windowSeen);
  ASSERT_FALSE(outcome.log.empty());
  EXPECT_EQ(outcome.log.back(), "Not valid device to be upgraded, eixt=4");
}

TEST(StartupPhaseE2E, FactoryModeWithTheCarriedVersionEndsWithSeven) {
  AttachModule("set version 81.20.0104.00\n");
  const Outcome outcome = RunToTheEnd(ProductExe(), L"-ForFactory -log");
  EXPECT_EQ(outcome.exitCode, 7);
  EXPECT_FALSE(outcome.windowSeen);
  ASSERT_FALSE(outcome.log.empty());
  EXPECT_EQ(outcome.log.end()[-2], "IsFWNewerThanInDevice return false!");
  EXPECT_EQ(outcome.log.back(), "The fls is not newer than the fw in device! No need update,exit=7 .");
}

// Factory mode with a module on an older version: no question asked; the
// driver check decides which stage the start-up posts (a fresh machine has
// no flash driver: the driver installation).
TEST(StartupPhaseE2E, FactoryModeWithAnOlderVersionPostsTheDriverStage) {
  AttachSimpleModule();
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-ForFactory -log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ControlVisible(window, 1002));
  // The posted message is handled once the window runs.
  std::vector<std::string> lines;
  const DWORD start = ::GetTickCount();
  while (!Has(lines, "Start install driver") && ::GetTickCount() - start < 120000) {
    ::Sleep(100);
    lines = ReadLogMessages(AppLogPath());
  }
  const auto newer = std::find(lines.begin(), lines.end(), "IsFWNewerThanInDevice return true!");
  ASSERT_NE(newer, lines.end());
  const auto noDriver = std::find(newer, lines.end(), "No FlashUSB driver installed!");
  ASSERT_NE(noDriver, lines.end());
  // The driver stage comes first (the download stage may follow it soon).
  const auto install = std::find(noDriver, lines.end(), "Start install driver");
  EXPECT_NE(install, lines.end());
  EXPECT_EQ(std::find(noDriver, install, "MsgFuc to start download thread"), install);
  EXPECT_FALSE(Has(lines, "Warning Display Enter!"));
  RequestClose(window);
  product.Wait(120000);
}

// Test mode shows the progress view at once; the init-check thread finds no
// answer, says so in the status line for 3 s and ends the run.
TEST(StartupPhaseE2E, TestModeWithAModuleThatDoesNotAnswerEndsWithNine) {
  AttachModule("command AT\n  silent\n");
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-ForTest -log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ControlVisible(window, 1002));
  EXPECT_EQ(WaitForText(window, 1000, L"Can not"), L"Can not open device!");
  EXPECT_EQ(product.Wait(120000), 9);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Can not open device, eixt=9");
}

// Test mode: the window shows at once; the container tool that runs past its
// 5000 ms is ended, nothing was unpacked, and the window's handling of the
// FLS message releases the init-check thread (the wait's own end is tested
// in-process). Without a carried version no update could be verified, so
// the unattended run ends with 11 instead of flashing.
TEST(StartupPhaseE2E, TestModeEndsAContainerToolThatRunsTooLongThenEndsWithElevenWithoutAVersion) {
  AttachSimpleModule();
  standin::SetSetting(L"Q760_FLS_TOOL", L"slow");  // 30 s
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-ForTest -log", kWindowTimeoutMs);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ControlVisible(window, 1002));
  EXPECT_EQ(product.Wait(120000), 11);
  const std::vector<std::string> lines = ReadLogMessages(AppLogPath());
  // Two 5000 ms waits run side by side: the container tool's, from its start,
  // and the init-check thread's, from the end of the module query. Natively
  // the query outlasts the tool's start, so the tool's wait ends first. The
  // emulated program starts and ends a tool far more slowly than it asks the
  // module, so there the init-check's wait may run out first, which ends the
  // run with 11 as it should, after its whole wait.
  if (ProgramUnderEmulation() && !Has(lines, "Cannot read fls head!") && Has(lines, "No fls found, eixt=11")) {
    const auto records = ReadTimedLogRecords(AppLogPath());
    EXPECT_GE(LoggedAtMs(records, "No fls found, eixt=11") - LoggedAtMs(records, "Get Device Information Done"), 5000);
    GTEST_SKIP() << "the emulated program's init-check wait ran out before the container tool's";
  }
  const auto found = std::find(lines.begin(), lines.end(), "Cannot read fls head!");
  ASSERT_NE(found, lines.end()) << ReadFileBytes(AppLogPath());
  EXPECT_NE(std::find(found, lines.end(), "Check this module(Q760) validity ,return true"), lines.end());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.end()[-2], "The carried firmware's version could not be read; no update is started");
  EXPECT_EQ(lines.back(), "No fls found, eixt=11");
  EXPECT_FALSE(Has(lines, "Start download thread"));
}

}  // namespace
}  // namespace q760::testkit
