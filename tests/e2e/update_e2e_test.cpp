// The whole update of the real program on the simulated module: driver,
// download with the flash tool stand-in, module reset, verification and
// clean-up, in every run mode that updates; and every way the update phase
// can fail, each with its exit code, its exact log lines and a bounded time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/late_driver_registration.h"
#include "testkit/log_order.h"
#include "testkit/process_runner.h"
#include "testkit/restart_requests.h"
#include "testkit/sim_module_control.h"
#include "testkit/standins/driver_installer/installer_settings.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "testkit/user_security.h"
#include "testkit/window_driver.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kOutputBox = 1001;
constexpr int kNextButton = 1015;
constexpr int kCancelButton = 1016;
constexpr int kNoticeBox = 1017;
constexpr int kSlogan = 1018;
constexpr const char* kCarriedVersion = "81.20.0104.00";  // the stand-in container's
constexpr const char* kDone = "Complete process done, exit= 0 .";
constexpr const wchar_t* kInstallerJournal = L"C:\\driver_installer_journal.txt";

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return temp;
}
std::wstring WorkFolder() { return TempFolder() + L"vmrDrivertemp"; }

void WriteText(const std::wstring& path, const std::string& text) { ASSERT_TRUE(WriteFileBytes(path, text)); }

std::wstring InfFolder() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\inf\\";
}

// The flash driver as an earlier installation leaves it: its INF in the
// Windows INF folder under an oem name.
void PlantFlashDriver() {
  const std::wstring package = FromUnixPath(Q760_DRIVER_PACKAGE_DIR "/FlashUSB.inf");
  ASSERT_TRUE(::CopyFileW(package.c_str(), (InfFolder() + L"oem7.inf").c_str(), FALSE));
}

// Any copy of the flash driver's INF in the Windows INF folder.
bool FlashDriverInstalled() {
  const std::wstring folder = InfFolder();
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((folder + L"oem*.inf").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool installed = false;
  do {
    if (ReadFileBytes(folder + found.cFileName).find("IMC_FLASH") != std::string::npos) installed = true;
  } while (!installed && ::FindNextFileW(find, &found));
  ::FindClose(find);
  return installed;
}

// The adapter of the run's own power-supply folder (Q760_FAKE_AC).
bool PlugAdapter(bool online) {
  wchar_t dir[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"Q760_POWER_SUPPLY_DIR", dir, MAX_PATH) == 0) return false;
  std::wstring path = L"Z:";
  for (const wchar_t* p = dir; *p != 0; ++p) path += (*p == L'/') ? L'\\' : *p;
  HANDLE file = ::CreateFileW((path + L"\\AC\\online").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  ::WriteFile(file, online ? "1\n" : "0\n", 2, &written, nullptr);
  ::CloseHandle(file);
  return true;
}

// A battery beside the adapter in the run's power-supply folder, at
// `percent` of its charge, as Linux's battery driver shows one (Wine reads
// its status, charge and voltage files).
bool SetBattery(unsigned percent) {
  wchar_t dir[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"Q760_POWER_SUPPLY_DIR", dir, MAX_PATH) == 0) return false;
  std::wstring folder = L"Z:";
  for (const wchar_t* p = dir; *p != 0; ++p) folder += (*p == L'/') ? L'\\' : *p;
  folder += L"\\BAT0";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const unsigned long long full = 5000000;  // microampere-hours
  const std::pair<const wchar_t*, std::string> files[] = {
      {L"type", "Battery\n"},
      {L"present", "1\n"},
      {L"status", "Charging\n"},
      {L"voltage_now", "12000000\n"},
      {L"charge_full", std::to_string(full) + "\n"},
      {L"charge_full_design", std::to_string(full) + "\n"},
      {L"charge_now", std::to_string(full * percent / 100) + "\n"},
      {L"current_now", "1000000\n"},
      {L"capacity", std::to_string(percent) + "\n"},
  };
  for (const auto& [name, text] : files) {
    if (!WriteFileBytes(folder + L"\\" + name, text)) return false;
  }
  return true;
}

// What Windows (Wine) reports of the battery to this process.
int ReportedBatteryPercent() {
  SYSTEM_POWER_STATUS status{};
  if (!::GetSystemPowerStatus(&status)) return -1;
  return status.BatteryLifePercent;
}

// The verification asks for the module at most once a second, from 3000 ms
// on, and gives up past 30000 ms.
constexpr long kCheckStepMs = 1000;
constexpr long kQuietMs = 3000;
constexpr long kGiveUpMs = 30000;
constexpr char kCheckFoundNothing[] = "Can not open MBN port!";

// What one check for the module may take: the device list, the port's open,
// "AT" and the 200 ms before its answer is read. The shipped 32-bit program
// runs translated by the i386 emulator, several times slower, and a check is
// mostly the program's own code and Wine's, so there it gets more.
long CheckAllowanceMs() { return ProgramUnderEmulation() ? 6000 : 2000; }

// How long a whole update may take: some 25 s on a quiet machine, the
// emulated 32-bit program included. Its window thread paints each step of
// the progress bar before the download thread goes on, seconds of
// processor time under the emulator, and on a loaded machine it gets a
// small share of a core: whole runs took 96 and 119 s at a load average
// near 18, and near 22 three were still in the bar's steps at 150 s
// (docs/TESTING.md). A hang still never ends.
DWORD RunBoundMs() { return ProgramUnderEmulation() ? 360000 : 150000; }

// Where `line` stands among the log's messages (-1: not there).
long IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  const auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// The log's bytes with what differs between any two runs of the same
// scenario replaced: the times (each record's stamp "MM-DD hh:mm:ss:mmm: ",
// the start's "beginTime=<seconds>" and the journal entry's UTC time).
std::string ComparableLog(const std::string& bytes) {
  static const std::regex kStamp("(^|\n)\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d: ");
  static const std::regex kBegin("beginTime=\\d+");
  static const std::regex kUtc("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
  std::string text = std::regex_replace(bytes, kStamp, "$1<time>: ");
  text = std::regex_replace(text, kBegin, "beginTime=<time>");
  return std::regex_replace(text, kUtc, "<time>");
}

class UpdateE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    AddDeviceNode(MakerModuleNode());
    AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  }

  // The module with its built-in answers plus `settings` (docs/SIM_MODULE.md);
  // the flash tool stand-in finds it through its folder.
  void StartModule(const std::string& settings = "") {
    module_ = std::make_unique<SimModule>();
    ASSERT_TRUE(module_->Start("set reset-silence never\nset flash-return 1000\n" + settings, L"COM12"));
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module_->Dir().c_str());
  }

  // The flash tool stand-in plays `script` instead of its normal run.
  void ToolScript(const std::string& script) {
    const std::wstring path = L"C:\\download_tool_script.txt";
    WriteText(path, script);
    standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", path.c_str());
  }

  // Starts the program; in the modes that wait for Next, presses it once the
  // warning shows. Returns the exit code (-1 when it has not ended in time).
  int Run(const std::wstring& arguments, bool pressNext, DWORD timeoutMs = RunBoundMs()) {
    if (!pressNext) {
      product_ = std::make_unique<ChildProcess>();
      if (!product_->Start(ProductExe(), arguments)) return -2;
      return Ended(product_->Wait(timeoutMs));
    }
    HWND window = StartUntilNext(arguments);
    if (window == nullptr) return -3;
    PressButton(window, kNextButton);
    return Ended(product_->Wait(timeoutMs));
  }

  // A run that has not ended shows where it stands: the program's log so far
  // and the module's own account.
  int Ended(int code) {
    if (code == -1) {
      ADD_FAILURE() << "the program has not ended; its log so far:\n"
                    << ReadFileBytes(AppLogPath()) << "\nthe module's account:\n"
                    << (module_ ? module_->Trace() : std::string("(no module)"));
    }
    return code;
  }

  // Starts the program and waits for the warning with Next offered; nullptr
  // when it does not come.
  HWND StartUntilNext(const std::wstring& arguments) {
    product_ = std::make_unique<ChildProcess>();
    if (!product_->Start(ProductExe(), arguments)) return nullptr;
    HWND window = WaitForWindow(kCaption, 60000, product_->Id());
    if (window == nullptr) return nullptr;
    if (!WaitUntil([&] { return ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton); }, 60000)) {
      return nullptr;
    }
    return window;
  }

  // The time between the last record before the first "Full log:" one and
  // that one: the exit 17 path pauses before it logs the output.
  static long PauseBeforeFullLog() {
    const auto records = ReadTimedLogRecords(AppLogPath());
    for (size_t i = 1; i < records.size(); ++i) {
      if (records[i].message.compare(0, 9, "Full log:") == 0) return records[i].ms - records[i - 1].ms;
    }
    return -1;
  }

  // The time from the log record that holds `line` to the process end.
  long PauseAfter(const std::string& line) {
    const long recorded = LoggedAtMs(ReadTimedLogRecords(AppLogPath()), line);
    const long ended = product_->EndedAtMs();
    return recorded < 0 || ended < 0 ? -1 : ended - recorded;
  }

  void ExpectCleanedUp(bool driverWasThere) {
    EXPECT_FALSE(FileExists(WorkFolder())) << "the work folder is removed after a verified update";
    EXPECT_EQ(FlashDriverInstalled(), driverWasThere) << "the driver goes only when this run installed it";
  }

  std::unique_ptr<SimModule> module_;
  std::unique_ptr<ChildProcess> product_ = std::make_unique<ChildProcess>();
};

const std::vector<std::string> kWholeUpdate = {
    " StartDownLoadProcess Enter",
    "Download Process start...",
    "Restart module success! Wait device synchronized!",
    "Device synchronized...",
    "Downloading...",
    "Download Success!",
    "Download Finished Successfully!",
    // The verification thread starts here; the download thread's
    // "StartDownLoadProcess Done" falls anywhere around its first lines.
    "ThreadCheckUpdateResult enter",
    "CheckUpdateResult Enter",
    std::string("Check result, DevVer:") + kCarriedVersion + ", FlsVer:" + kCarriedVersion,
    "Verify OK ! Firmware Updated Successfully !",
    "CheckUpdateResult  Done",
    "Start clear temp files process",
};

// `first`, then the whole update to its last line.
std::vector<std::string> ThenWholeUpdate(std::vector<std::string> first) {
  first.insert(first.end(), kWholeUpdate.begin(), kWholeUpdate.end());
  first.push_back(kDone);
  return first;
}

// --- A whole update in each mode that updates --------------------------------

// The slogan over the warning says nothing about the module, which runs an
// older version; "up to date" only once the version was read back.
TEST_F(UpdateE2E, NormalModeNextInstallsFlashesVerifiesAndRemovesTheDriverAgain) {
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_FOLDER_RECORD", L"C:\\tool_folder.txt");
  standin::SetSetting(L"Q760_FLS_TOOL_RECORD", L"C:\\fls_tool_record.txt");
  StartModule();
  ASSERT_FALSE(FlashDriverInstalled());
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  EXPECT_NE(ControlText(window, 1008), std::wstring(L"FWVersion: ") + L"81.20.0104.00");
  EXPECT_EQ(ControlText(window, kSlogan), L"Module firmware update");
  PressButton(window, kNextButton);
  ASSERT_TRUE(WaitUntil([&] { return ControlText(window, 1000).rfind(L"Verify OK", 0) == 0; }, RunBoundMs()));
  EXPECT_EQ(ControlText(window, kSlogan), L"Your module, up to date.");
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(
      lines, ThenWholeUpdate({"Start install driver", "MsgFuc to start download thread", "Start download thread"})));
  EXPECT_EQ(lines.back(), kDone);
  // The system was asked to stay awake from the driver stage on.
  long awake = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("SetThreadExecutionState 0x80000001,", 0) == 0) awake = static_cast<long>(i);
  }
  EXPECT_GT(awake, IndexOf(lines, "Start install driver"));
  EXPECT_LT(awake, IndexOf(lines, " StartDownLoadProcess Enter"));
  ExpectCleanedUp(false);
  EXPECT_EQ(module_->Mode(), "normal");
  // Every child started with the work folder as its current folder: the
  // container tool, the driver installer (installation and removal) and the
  // flash tool. The removal right after the installer's removal ended (its
  // current folder) went without a failure line.
  const std::wstring work = WorkFolder();
  const std::string folder(work.begin(), work.end());
  EXPECT_THAT(ReadFileBytes(L"C:\\fls_tool_record.txt"), HasSubstr("\n" + folder + "\n"));
  EXPECT_EQ(ReadFileBytes(L"C:\\tool_folder.txt"), folder);
  const std::string journal = ReadFileBytes(kInstallerJournal);
  for (const char* operation : {"start install ", "start remove "}) {
    const size_t start = journal.find(operation);
    ASSERT_NE(start, std::string::npos) << operation;
    EXPECT_THAT(journal.substr(start, journal.find("\r\n", start) - start), HasSubstr("] folder=[" + folder + "] "));
  }
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Cannot delete folder"))));
}

// The window speaks the user's language, the log does not: a whole Normal
// update logs the same bytes in German as in English, time stamps and what
// differs between any two runs aside. ctest runs this case twice: in English
// (it keeps its log), and as e2e.UpdateE2E.TheLogIsTheSameInEveryLanguage.de
// with LANG=de_DE.UTF-8 (it compares its log with the English one).
TEST_F(UpdateE2E, TheLogIsTheSameInEveryLanguage) {
  const bool german = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_GERMAN;
  StartModule();
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ControlText(window, kNextButton), german ? L"Weiter" : L"Next");
  EXPECT_EQ(ControlText(window, kCancelButton), german ? L"Abbrechen" : L"Cancel");
  PressButton(window, kNextButton);
  const std::wstring verified = german ? L"Pr\u00FCfung bestanden!" : L"Verify OK !";
  EXPECT_TRUE(WaitUntil([&] { return ControlText(window, 1000).rfind(verified, 0) == 0; }, 150000));
  ASSERT_EQ(product_->Wait(150000), 0);

  const std::string log = ComparableLog(ReadFileBytes(AppLogPath()));
  ASSERT_NE(log.find(kDone), std::string::npos);
  const std::wstring folder = FromUnixPath(Q760_LANGUAGE_LOG_DIR);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring english = folder + L"\\english.log";
  if (!german) {
    ASSERT_TRUE(WriteFileBytes(english, log));
    return;
  }
  ASSERT_TRUE(FileExists(english)) << "the English run of this case keeps its log there";
  const std::string expected = ReadFileBytes(english);
  auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      all.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return all;
  };
  // Every line the same bytes...
  auto sorted = [](std::vector<std::string> all) {
    std::sort(all.begin(), all.end());
    return all;
  };
  EXPECT_EQ(sorted(lines(log)), sorted(lines(expected)));
  // ...and in the same order, but for the lines of threads that run side by
  // side, whose records interleave differently from run to run: the
  // keep-awake request's, and the download thread's last one beside the
  // verification thread's first.
  auto ordered = [&](const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& line : lines(text)) {
      if (line.find("SetThreadExecutionState ") == std::string::npos &&
          line.find("StartDownLoadProcess Done") == std::string::npos) {
        kept.push_back(line);
      }
    }
    return kept;
  };
  EXPECT_EQ(ordered(log), ordered(expected));
}

// A module that already runs the carried firmware is no reason to stop in
// Normal mode: the owner is warned and may flash it again. With the flash
// driver already there, Next goes straight to the download, and the driver
// stays when the run is over.
TEST_F(UpdateE2E, NormalModeWithTheCarriedVersionAndTheDriverThereFlashesOnNextAndKeepsTheDriver) {
  StartModule(std::string("set version ") + kCarriedVersion + "\n");
  PlantFlashDriver();
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ControlVisible(window, kNoticeBox));
  EXPECT_NE(ControlText(window, kNoticeBox), L"") << "the warning";
  EXPECT_EQ(ControlText(window, 1008), std::wstring(L"FWVersion: ") + L"81.20.0104.00");
  PressButton(window, kNextButton);
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Not(Contains(HasSubstr("exit=7"))));
  EXPECT_THAT(lines, Not(Contains("Start install driver")));
  EXPECT_TRUE(
      InOrder(lines, ThenWholeUpdate({"IsACadapterConnected return true!", "MsgFuc to start download thread"})));
  ExpectCleanedUp(true);
}

TEST_F(UpdateE2E, FactoryModeRunsByItselfAndLeavesAPreinstalledDriver) {
  StartModule();
  // A first run installs the driver and, told to fail at verification,
  // leaves it installed; the second run finds it there.
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n"
             "Downloading files (1)\\r\\nSuccess\\r\\nTotal time was 1s\\r\\n\"\nflash \"XY.WRONG\"\n");
  ASSERT_EQ(Run(L"-ForFactory", false), 18);
  ASSERT_TRUE(FlashDriverInstalled());
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", nullptr);
  ClearProductLogs();
  // The failed run's work folder stays behind. Wine reads every folder's
  // owner as the user's, so the next run would judge it another account's
  // and work beside it; this scenario is about the driver, not that folder.
  std::error_code removed;
  std::filesystem::remove_all(std::filesystem::path(WorkFolder()), removed);
  ASSERT_FALSE(removed) << removed.message();
  module_.reset();
  StartModule();
  EXPECT_EQ(Run(L"-ForFactory -log", false), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Not(Contains("Start install driver")));
  EXPECT_TRUE(InOrder(lines, ThenWholeUpdate({"MsgFuc to start download thread", "Start download thread"})));
  ExpectCleanedUp(true);
}

TEST_F(UpdateE2E, TestModeRunsByItselfToZero) {
  StartModule();
  EXPECT_EQ(Run(L"-log -ForTest", false), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, kWholeUpdate));
  EXPECT_THAT(lines, Contains("StartDownLoadProcess Done"));
  EXPECT_EQ(lines.back(), kDone);
  ExpectCleanedUp(false);
}

TEST_F(UpdateE2E, PknuModeAsksForAForcedRestartAfterTheCleanUpThenEndsWithZero) {
  RecordRestartRequests();
  StartModule();
  EXPECT_EQ(Run(L"-ForPKNU -log", true), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"Start clear temp files process", "DeleteDirectory Done",
                              "RestartWindows enter, bForce=true!", "RestartWindows done!", kDone}));
  EXPECT_EQ(lines.back(), kDone);
  // Wine starts its restart program with "--kill" for a forced restart (and
  // does not wait for it).
  WaitUntil([] { return !RecordedRestartRequest().empty(); }, 10000);
  EXPECT_THAT(RecordedRestartRequest(), HasSubstr("--kill"));
  EXPECT_THAT(RecordedRestartRequest(), Not(HasSubstr("--shutdown")));
  ExpectCleanedUp(false);
  // A restart may end the program before its own exit: the status record
  // and the result file held the run's outcome when the restart was asked
  // for, and neither was written after that.
  const RestartSnapshot seen = RecordedRestartSnapshot();
  EXPECT_EQ(seen.lastAttemptStatus, "0") << "4294967295: the attempt still counts as running";
  const nlohmann::json result = nlohmann::json::parse(seen.resultFile, nullptr, false);
  ASSERT_TRUE(result.is_object()) << "no result file at the restart: " << seen.resultFile;
  EXPECT_EQ(result["mode"], "PKNU");
  EXPECT_EQ(result["exitCode"], 0);
  EXPECT_EQ(result["message"], kDone);
  EXPECT_EQ(result["moduleVersionAfter"], kCarriedVersion);
  ASSERT_NE(seen.requestedAt, 0u);
  HKEY record = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvane\\Q760_FWUpdateTool", 0,
                            KEY_QUERY_VALUE | KEY_WOW64_64KEY, &record),
            ERROR_SUCCESS);
  FILETIME recordWritten{};
  ::RegQueryInfoKeyW(record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &recordWritten);
  ::RegCloseKey(record);
  WIN32_FILE_ATTRIBUTE_DATA resultFile{};
  ASSERT_TRUE(::GetFileAttributesExW(L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json", GetFileExInfoStandard,
                                     &resultFile));
  const auto value = [](const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  EXPECT_LE(value(recordWritten), seen.requestedAt) << "the status record was written after the request";
  EXPECT_LE(value(resultFile.ftLastWriteTime), seen.requestedAt) << "the result file was written after the request";
}

// The output box shows a normal run whole; megabytes of output it shows by
// their newest part, saying so, and the update still goes through.
TEST_F(UpdateE2E, OutputBoxKeepsTheNewestPartOfMegabytesUpToItsLimitAndSaysSo) {
  StartModule();
  ToolScript("print \"DownloadTool stand-in 1.0\\r\\nPlease reboot your phone device\\r\\n\"\nwait-download\n"
             "print \"Device synchronized\\r\\nDownloading files (1) of (1): DownLoadsw.fls\\r\\n\"\n"
             "flood 3000000 1 4096 \"block 0042 written, crc ok\\r\\n\"\nflash\n"
             "print \"Success\\r\\nTotal time was 00:01:00\\r\\n\"\n");
  ASSERT_TRUE(product_->Start(ProductExe(), L"-ForTest -log"));
  HWND window = WaitForWindow(kCaption, 60000, product_->Id());
  ASSERT_NE(window, nullptr);
  // The verification waits at least 3 s: time to read the box.
  ASSERT_TRUE(WaitUntil([&] { return ControlText(window, 1000) == L"Verify Device..."; }, 120000));
  const std::wstring box = ControlText(window, kOutputBox);
  EXPECT_EQ(box.rfind(L"[Earlier output is not shown here; the program keeps all of it.]", 0), 0u) << box.substr(0, 200);
  EXPECT_NE(box.find(L"Total time was 00:01:00"), std::wstring::npos);
  EXPECT_LT(box.size(), 300000u);
  EXPECT_GT(box.size(), 150000u) << "the box keeps the history up to its limit";
  EXPECT_EQ(product_->Wait(120000), 0);
}

// While the flash tool runs nobody may leave: Cancel is disabled, a close
// request and a click that still arrives are refused with a line each, and
// the update goes on to its end.
TEST_F(UpdateE2E, CancelAndCloseDuringTheDownloadAreRefused) {
  StartModule();
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\n"
             "print \"Device synchronized\\r\\nDownloading files (1) of (1): DownLoadsw.fls\\r\\n\"\npause 4000\nflash\n"
             "print \"Success\\r\\nTotal time was 00:01:00\\r\\n\"\n");
  ASSERT_TRUE(product_->Start(ProductExe(), L"-ForFactory -log"));
  HWND window = WaitForWindow(kCaption, 60000, product_->Id());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ControlText(window, 1000).rfind(L"Downloading", 0) == 0; }, 120000));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window, 1016))) << "Cancel enabled while the tool runs";
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(1016, BN_CLICKED), 0);
  // Any program can post WM_QUIT to the window's thread: refused the same way.
  ::PostThreadMessageW(::GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0);
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Contains("Close refused: the flash tool is writing the module"));
  EXPECT_THAT(lines, Contains("Cancel refused: the flash tool is writing the module"));
  EXPECT_THAT(lines, Contains("Quit refused: the flash tool is writing the module"));
  EXPECT_THAT(lines, Contains("Complete process done, exit= 0 ."));
}

// While the first copy writes the module, a second start of another file
// (the same build downloaded twice, in another folder) and a check each end
// with 1 before they touch anything, also with the named mutex made first
// by an unprivileged process: the run lock decides, not the file or the
// name. The flash tool waits for the test's word, so both come during the
// write; the first completes with 0, its tool's output read whole, and its
// log folder and work folder stay its own.
TEST_F(UpdateE2E, SecondCopyOfAnotherFileAndACheckDuringTheFlashEndWithOne) {
  UserOwnedSecurity security(L"D:(A;;GA;;;WD)");
  ASSERT_TRUE(security.Valid());
  HANDLE squatter = ::CreateMutexW(security.Attributes(), TRUE, L"CFlashOneKeyMFCApp");
  ASSERT_NE(squatter, nullptr);
  const std::wstring copyFolder = L"C:\\q760_second_download";
  const std::wstring copy = copyFolder + L"\\Q760_FWUpdateTool (1).exe";
  ::CreateDirectoryW(copyFolder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW(ProductExe().c_str(), copy.c_str(), FALSE));
  const std::wstring release = L"C:\\q760_flash_may_end.txt";
  ::DeleteFileW(release.c_str());
  StartModule();
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\n"
             "print \"Device synchronized\\r\\nDownloading files (1) of (1): DownLoadsw.fls\\r\\n  5%\\r\\n\"\n"
             "wait-file 300000 \"C:\\\\q760_flash_may_end.txt\"\n"
             "print \" 100%\\r\\n\"\nflash\nprint \"Success\\r\\nTotal time was 00:01:00\\r\\n\"\n");
  ASSERT_TRUE(product_->Start(ProductExe(), L"-ForFactory -log"));
  HWND window = WaitForWindow(kCaption, 60000, product_->Id());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ControlText(window, 1000).rfind(L"Downloading", 0) == 0; }, 120000));

  ChildProcess second;
  ASSERT_TRUE(second.Start(copy, L"-ForFactory -log"));
  EXPECT_EQ(second.Wait(60000), 1);
  EXPECT_EQ(RunProduct(L"-Check -log", 60000), 1);
  EXPECT_EQ(CountProcessesNamed(L"DownloadTool.exe"), 1) << "the first copy's flash tool was ended";
  EXPECT_TRUE(FileExists(WorkFolder() + L"\\DownLoadsw.fls")) << "a second start touched the first's folder";
  WriteText(release, "go");
  EXPECT_EQ(Ended(product_->Wait(RunBoundMs())), 0);
  ::CloseHandle(squatter);
  ::DeleteFileW(release.c_str());
  ::DeleteFileW(copy.c_str());

  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "---------------log start------------------"), 1)
      << "only the first copy writes the log";
  EXPECT_THAT(lines, Contains("Mutex CFlashOneKeyMFCApp exists but is owned by neither Administrators nor SYSTEM: not "
                              "a running copy, going on."));
  EXPECT_TRUE(InOrder(lines, kWholeUpdate));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kDone);
  for (const std::wstring& name : NamesInFolder(L"C:\\")) {
    EXPECT_NE(name.rfind(L"CorvaneLog-moved-", 0), 0u) << "the first copy's log folder was moved aside";
  }
  const nlohmann::json result =
      nlohmann::json::parse(ReadFileBytes(L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json"), nullptr, false);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["exitCode"], 0) << "the result file is the first copy's";
}

// Two copies started at the same moment, again and again: exactly one holds
// the run lock and flashes, the other ends with 1 and writes nothing.
TEST_F(UpdateE2E, TwoCopiesStartedTogetherFlashOnce) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ClearProductLogs();
    module_.reset();
    StartModule();
    ChildProcess a, b;
    ASSERT_TRUE(a.Start(ProductExe(), L"-ForTest -log"));
    ASSERT_TRUE(b.Start(ProductExe(), L"-ForTest -log"));
    const int codeA = Ended(a.Wait(RunBoundMs()));
    const int codeB = Ended(b.Wait(RunBoundMs()));
    EXPECT_EQ(std::min(codeA, codeB), 0);
    EXPECT_EQ(std::max(codeA, codeB), 1);
    const auto lines = ReadLogMessages(AppLogPath());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Download Process start..."), 1) << ReadFileBytes(AppLogPath());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "---------------log start------------------"), 1);
  }
}

// Any user may start a program of this name, and it may make the
// single-instance mutex first: the mutex then is a squatter's, logged and
// ignored, and a Factory run beside it updates to 0 (one with
// Administrators deny-only, and one with a full token that makes it with
// Wine's default, no owner). A process of another image that holds the
// mutex owned by Administrators is what an earlier release run elevated
// looks like: the run ends with 1 before it writes anything.
TEST_F(UpdateE2E, NamedMutexOfAnotherProcessStopsTheRunOnlyWhenAdministratorsOwnIt) {
  struct Case {
    const char* what;
    bool denyOnly;
    const wchar_t* descriptor;
    int code;
  };
  for (const Case& c : {Case{"Administrators deny-only", true, L"", 0},
                        Case{"full token, no owner", false, L"", 0},
                        Case{"full token, owned by Administrators", false, L" O:BAD:(A;;GA;;;BA)", 1}}) {
    SCOPED_TRACE(c.what);
    ClearProductLogs();
    HANDLE token = c.denyOnly ? MakePrimaryToken(TestToken::AdministratorsDenyOnly) : nullptr;
    ASSERT_EQ(token != nullptr, c.denyOnly);
    auto namesake = StartIdleProcessNamed(L"Q760_FWUpdateTool.exe", L"",
                                          std::wstring(L"CFlashOneKeyMFCApp") + c.descriptor, token);
    if (token != nullptr) ::CloseHandle(token);
    ASSERT_TRUE(namesake);
    ASSERT_TRUE(WaitUntil(
        [] {
          HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"CFlashOneKeyMFCApp");
          if (mutex != nullptr) ::CloseHandle(mutex);
          return mutex != nullptr;
        },
        10000));
    StartModule();
    EXPECT_EQ(Run(L"-ForFactory -log", false), c.code);
    if (c.code == 1) {
      EXPECT_FALSE(FileExists(AppLogPath())) << "a second copy writes no log";
      EXPECT_FALSE(FileExists(WorkFolder())) << "a second copy makes no work folder";
    } else {
      const auto lines = ReadLogMessages(AppLogPath());
      EXPECT_THAT(lines, Contains("Mutex CFlashOneKeyMFCApp exists but is owned by neither Administrators nor "
                                  "SYSTEM: not a running copy, going on."));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), kDone);
    }
    EXPECT_TRUE(namesake->Running());
    namesake.reset();
    module_.reset();
  }
}

// Next starts the update once. Clicks that still arrive after it (posted,
// while the driver installs, while the tool writes) start nothing: the
// download waits for the driver this run installs, and the run removes it
// again at its end.
TEST_F(UpdateE2E, NextPostedAgainDuringTheUpdateStartsNothing) {
  StartModule();
  ASSERT_FALSE(FlashDriverInstalled());
  // The installer ends, and Windows lists the driver 2 s later.
  const DWORD late = driverinstaller::kInstallLate;
  const DWORD lateMs = 2000;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kInstallMode, REG_DWORD, &late,
                    sizeof late);
  ::RegSetKeyValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kLateMs, REG_DWORD, &lateMs,
                    sizeof lateMs);
  LateDriverRegistration windows;
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  PressButton(window, kNextButton);
  // Until the run ends: the driver wait, the download and the verification.
  const ULONGLONG end = ::GetTickCount64() + RunBoundMs();
  while (product_->Wait(100) == -1 && ::GetTickCount64() < end) {
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(kNextButton, BN_CLICKED), 0);
  }
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kInstallMode);
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kLateMs);
  EXPECT_EQ(product_->Wait(0), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Contains("Next ignored: the update has started"));
  EXPECT_TRUE(InOrder(lines, ThenWholeUpdate({"Start install driver", "Driver Is Installed success.",
                                              "MsgFuc to start download thread", "Start download thread"})));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Start download thread"), 1);
  ExpectCleanedUp(false);
}

// The temporary folder of a user whose name holds a space: the container's
// path reaches the tool in quotes and the update goes through.
TEST_F(UpdateE2E, TemporaryFolderWithASpaceStillFlashes) {
  const std::wstring temp = L"C:\\users\\Ann Lee";
  ::CreateDirectoryW(temp.c_str(), nullptr);
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", L"C:\\tool_command_line.txt");
  StartModule();
  EXPECT_EQ(Run(L"-ForFactory -log", false), 0);
  EXPECT_EQ(ReadFileBytes(L"C:\\tool_command_line.txt"),
            "  --boot-timeout 30000   -c USB1  \"C:\\users\\Ann Lee\\vmrDrivertemp\\DownLoadsw.fls\"");
  EXPECT_FALSE(FileExists(temp + L"\\vmrDrivertemp"));
}

// The driver installer with its real bound, once: one that installs the
// driver and then never ends (as one waiting at its end for a box nobody
// answers) is ended after 180 s with the process it started, and the update
// goes on with the driver it installed. The quicker cases of the bound
// (nothing installed, a removal that never ends) run with a short bound in
// tests/win/flash_driver_install_test.cpp.
TEST_F(UpdateE2E, FactoryRunWhoseInstallerNeverEndsEndsItAfterItsBoundAndCompletesWithZero) {
  StartModule();
  ASSERT_FALSE(FlashDriverInstalled());
  const DWORD hangs = 1;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kInstallHangs, REG_DWORD, &hangs,
                    sizeof hangs);
  const int code = Run(L"-ForFactory -log", false, RunBoundMs() + 180000);
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kInstallHangs);
  EXPECT_EQ(code, 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, ThenWholeUpdate({"The driver installer did not end within 180 s; it was ended with "
                                              "everything it started.",
                                              "Install Driver exit , exitCode=1460.", "Driver Is Installed success.",
                                              "Start download thread"})));
  const long ended = LoggedAtMs(ReadTimedLogRecords(AppLogPath()),
                                "The driver installer did not end within 180 s; it was ended with everything it "
                                "started.");
  const long began = LoggedAtMs(ReadTimedLogRecords(AppLogPath()), "Load driver to begin");
  ASSERT_GE(began, 0);
  EXPECT_GE(ended - began, 180000);
  // Neither the installer nor the copy it started is left running.
  std::smatch match;
  int hanging = 0;
  for (const auto& line : SplitCrLfLines(ReadFileBytes(driverinstaller::kJournalPath))) {
    if (!std::regex_match(line, match, std::regex(R"(hangs pid=(\d+) child=(\d+))"))) continue;
    for (int i = 1; i <= 2; ++i) {
      ++hanging;
      HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(match[i])));
      if (process == nullptr) continue;
      EXPECT_EQ(::WaitForSingleObject(process, 5000), WAIT_OBJECT_0) << "installer process " << match[i] << " runs";
      ::CloseHandle(process);
    }
  }
  EXPECT_EQ(hanging, 2);
  ExpectCleanedUp(false);
}

// --- Next and the AC adapter ----------------------------------------------------

TEST_F(UpdateE2E, NextOnBatteryThenAdapterBackWithinHalfASecondThenNextUpdates) {
  if (!PlugAdapter(true)) GTEST_SKIP() << "needs Q760_FAKE_AC (run through ctest)";
  StartModule();
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PlugAdapter(false));
  PressButton(window, kNextButton);
  ASSERT_TRUE(WaitUntil([&] { return !ControlEnabled(window, kNextButton); }, 5000)) << "Next stays enabled";
  EXPECT_TRUE(ControlVisible(window, kCancelButton)) << "the update has not started";
  const long plugged = NowMsOfDay();
  ASSERT_TRUE(PlugAdapter(true));
  ASSERT_TRUE(WaitUntil([&] { return ControlEnabled(window, kNextButton); }, 15000));
  PressButton(window, kNextButton);
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"IsACadapterConnected return false!!", "IsACadapterConnected return true!",
                              "Start install driver", kDone}));
  // Measured from the plug: the 500 ms re-check saw it at its next tick.
  // Under the emulator the window thread's timer runs late by whatever its
  // other work there costs, so it gets more (4.5 s seen at a load of 21 on
  // two cores).
  const long seen = FirstLoggedAtMs(ReadTimedLogRecords(AppLogPath()), "IsACadapterConnected return true!", plugged);
  ASSERT_GE(seen, 0);
  EXPECT_LE(seen - plugged, ProgramUnderEmulation() ? 10000 : 1000) << "the 500 ms re-check enables Next";
}

// The notice is no trap: Cancel there ends the run like anywhere before the
// update (the re-check timer goes with the process).
TEST_F(UpdateE2E, CancelWhileTheAcNoticeShowsEndsWith10) {
  if (!PlugAdapter(false)) GTEST_SKIP() << "needs Q760_FAKE_AC (run through ctest)";
  StartModule();
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  PressButton(window, kNextButton);
  ASSERT_TRUE(WaitUntil([&] { return !ControlEnabled(window, kNextButton); }, 5000));
  EXPECT_THAT(ControlText(window, kNoticeBox), HasSubstr(L"Connect the AC adapter to the system."));
  ASSERT_TRUE(ControlEnabled(window, kCancelButton));
  PressButton(window, kCancelButton);
  EXPECT_EQ(product_->Wait(30000), 10);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"IsACadapterConnected return false!!", "Click the cancel button,exit=10."}));
  EXPECT_THAT(lines, Not(Contains("Start install driver")));
  EXPECT_FALSE(FlashDriverInstalled());
}

// --- The battery --------------------------------------------------------------

// On AC power with the battery at 5 %: Next holds, with the battery's notice,
// and the level is logged once however often the re-check looks. Charged to
// 50 %, the re-check enables Next within a second and the update runs.
TEST_F(UpdateE2E, BatteryBelowTenPercentHoldsNextUntilItHoldsFiftyThenUpdates) {
  if (!PlugAdapter(true)) GTEST_SKIP() << "needs Q760_FAKE_AC (run through ctest)";
  ASSERT_TRUE(SetBattery(5));
  ASSERT_EQ(ReportedBatteryPercent(), 5) << "Wine does not report the test's battery: the case would test nothing";
  StartModule();
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  PressButton(window, kNextButton);
  ASSERT_TRUE(WaitUntil([&] { return !ControlEnabled(window, kNextButton); }, 5000)) << "Next stays enabled";
  EXPECT_THAT(ControlText(window, kNoticeBox),
              HasSubstr(L"Keep the AC adapter connected and wait until the battery holds at least 10 %."));
  EXPECT_TRUE(ControlVisible(window, kCancelButton)) << "the update has not started";
  ::Sleep(1600);  // three ticks of the re-check at least
  EXPECT_FALSE(ControlEnabled(window, kNextButton));

  ASSERT_TRUE(SetBattery(50));
  const long charged = NowMsOfDay();
  ASSERT_TRUE(WaitUntil([&] { return ControlEnabled(window, kNextButton); }, 15000));
  PressButton(window, kNextButton);
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  const std::string low = "Battery level 5% is below the 10% an update needs: Next stays disabled";
  const std::string high = "Battery level 50% is enough (an update needs at least 10%)";
  EXPECT_TRUE(InOrder(lines, {low, high, "Start install driver", kDone}));
  // The reading and the adapter's line stay a pair; the battery's verdict
  // comes right after them.
  for (const std::string& verdict : {low, high}) {
    const auto at = std::find(lines.begin(), lines.end(), verdict);
    ASSERT_TRUE(at != lines.end() && at - lines.begin() >= 2) << verdict;
    EXPECT_EQ(at[-2], "GetSystemPowerStatus 1") << verdict;
    EXPECT_EQ(at[-1], "IsACadapterConnected return true!") << verdict;
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), low), 1) << "one line per level, not per tick";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), high), 1);
  EXPECT_GE(std::count(lines.begin(), lines.end(), "GetSystemPowerStatus 1"), 4) << "the re-check ran";
  const long seen = FirstLoggedAtMs(ReadTimedLogRecords(AppLogPath()), high, charged);
  ASSERT_GE(seen, 0);
  EXPECT_LE(seen - charged, ProgramUnderEmulation() ? 10000 : 1000) << "the 500 ms re-check enables Next";
}

// Factory mode checks no power, battery or adapter: the update runs as
// before.
TEST_F(UpdateE2E, FactoryModeAtFivePercentBatteryUpdatesAsBefore) {
  if (!PlugAdapter(false)) GTEST_SKIP() << "needs Q760_FAKE_AC (run through ctest)";
  ASSERT_TRUE(SetBattery(5));
  ASSERT_EQ(ReportedBatteryPercent(), 5);
  StartModule();
  EXPECT_EQ(Run(L"-ForFactory -log", false), 0);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, kWholeUpdate));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("GetSystemPowerStatus"))));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Battery level"))));
}

// --- Each failure of the update phase -----------------------------------------

// Another process makes pipes first under names the program could once be
// expected to use (its process ID and a count): the download goes on.
TEST_F(UpdateE2E, PipesMadeFirstByAnotherProcessDoNotStopTheDownload) {
  StartModule();
  ASSERT_TRUE(product_->Start(ProductExe(), L"-ForFactory -log"));
  std::vector<HANDLE> squatters;
  for (int n = 0; n <= 8; ++n) {
    const std::wstring name =
        L"\\\\.\\pipe\\Q760_FWUpdateTool." + std::to_wstring(product_->Id()) + L"." + std::to_wstring(n);
    squatters.push_back(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
    ASSERT_NE(squatters.back(), INVALID_HANDLE_VALUE);
  }
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
  for (HANDLE squatter : squatters) ::CloseHandle(squatter);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Create pipe fail"))));
  EXPECT_THAT(lines, Contains("Download Finished Successfully!"));
}

// Files the program wrote are compared with its own resources right before
// the child that uses them starts: a flash tool replaced while the warning
// waits for Next never runs (the replacement, the stand-in with one byte
// more, would record its command line), and the run ends as for a tool that
// cannot start.
TEST_F(UpdateE2E, ToolReplacedWhileTheWarningWaitsNeverRunsAndEndsWith16) {
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", L"C:\\tool_command_line.txt");
  StartModule();
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr);
  const std::wstring tool = WorkFolder() + L"\\DownloadTool.exe";
  const std::string genuine = ReadFileBytes(tool);
  ASSERT_FALSE(genuine.empty());
  ASSERT_TRUE(WriteFileBytes(tool, genuine + "x"));
  PressButton(window, kNextButton);
  EXPECT_EQ(product_->Wait(RunBoundMs()), 16);
  EXPECT_FALSE(FileExists(L"C:\\tool_command_line.txt")) << "the replacement ran";
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Payload file " + std::string(tool.begin(), tool.end()) + " is not the program's own copy; it is not run.");
  EXPECT_EQ(lines.back(), "CreateProcess DownloadTool fail,error:0x241, exit=16");
}

// Copies every file of the folder `from` into the new folder `to`, and puts
// one file of its own beside them: what a less privileged process of the
// user could put in place of the work folder.
void PlantCopies(const std::wstring& from, const std::wstring& to) {
  ASSERT_TRUE(::CreateDirectoryW(to.c_str(), nullptr));
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((from + L"\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    EXPECT_TRUE(::CopyFileW((from + L"\\" + found.cFileName).c_str(), (to + L"\\" + found.cFileName).c_str(), TRUE));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  ASSERT_TRUE(WriteFileBytes(to + L"\\planted.dll", "MZ planted"));
}

// At the warning, `moved` (the work folder or a folder above it) is renamed
// away and a folder of identical copies plus one extra file is put in the
// work folder's place, then Next. Either the rename is refused and the update
// completes, or the run notices before the next child (the driver
// installer) and ends with 12. No child ever starts from the planted folder.
void SwapAtTheWarning(const std::wstring& moved, const std::function<HWND()>& start,
                      const std::unique_ptr<ChildProcess>& product) {
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", L"C:\\tool_command_line.txt");
  HWND window = start();
  ASSERT_NE(window, nullptr);
  const std::wstring work = [] {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"vmrDrivertemp";
  }();
  const std::wstring away = moved + L".away";
  const bool renamed = ::MoveFileExW(moved.c_str(), away.c_str(), 0) != FALSE;
  ::testing::Test::RecordProperty("renamed", renamed ? "yes" : "refused");
  if (renamed) {
    if (moved != work) {
      ASSERT_TRUE(::CreateDirectoryW(moved.c_str(), nullptr));
    }
    PlantCopies(away + work.substr(moved.size()), work);
  }
  PressButton(window, kNextButton);
  const int code = product->Wait(RunBoundMs());
  const std::string journal = ReadFileBytes(kInstallerJournal);
  if (!renamed) {
    EXPECT_EQ(code, 0);
    return;
  }
  EXPECT_EQ(code, 12);
  EXPECT_EQ(journal.find("start "), std::string::npos) << "the driver installer ran from the planted folder";
  EXPECT_FALSE(FileExists(L"C:\\tool_command_line.txt")) << "the flash tool ran from the planted folder";
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Work folder " + std::string(work.begin(), work.end()) +
                                         "\\ is not the folder this run made and holds; nothing is run from it.");
  EXPECT_EQ(lines.back(), "Fail to install driver (dpinst.exe not execute), exit=12 !");
}

TEST_F(UpdateE2E, WorkFolderSwappedAtTheWarningRunsNothingFromThePlantedFolder) {
  StartModule();
  SwapAtTheWarning(WorkFolder(), [&] { return StartUntilNext(L"-log"); }, product_);
}

// The same one level up: the temporary folder itself renamed away, and a
// new one with a planted work folder in its place.
TEST_F(UpdateE2E, FolderAboveTheWorkFolderSwappedAtTheWarningRunsNothingFromThePlantedFolder) {
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760_swap", nullptr));
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\q760_swap\\tmp", nullptr));
  ::SetEnvironmentVariableW(L"TEMP", L"C:\\q760_swap\\tmp");
  ::SetEnvironmentVariableW(L"TMP", L"C:\\q760_swap\\tmp");
  StartModule();
  SwapAtTheWarning(L"C:\\q760_swap\\tmp", [&] { return StartUntilNext(L"-log"); }, product_);
}

// While the flash tool runs, its files cannot be swapped: the program holds
// them without write or delete sharing.
TEST_F(UpdateE2E, SwapDuringTheDownloadFailsWhileTheProgramHoldsTheFiles) {
  StartModule();
  ToolScript("pause 4000\nprint \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n"
             "Downloading files (1)\\r\\nSuccess\\r\\nTotal time was 1s\\r\\n\"\nflash\n");
  product_ = std::make_unique<ChildProcess>();
  ASSERT_TRUE(product_->Start(ProductExe(), L"-ForFactory -log"));
  ASSERT_TRUE(WaitUntil(
      [] {
        const auto lines = ReadLogMessages(AppLogPath());
        return std::find(lines.begin(), lines.end(), "Download Process start...") != lines.end();
      },
      90000));
  for (const wchar_t* name : {L"DownloadTool.exe", L"DownloadTool.dll", L"DownLoadsw.fls"}) {
    const std::wstring path = WorkFolder() + L"\\" + name;
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_FALSE(WriteFileBytes(path, "swapped"));
    EXPECT_FALSE(::MoveFileExW(path.c_str(), (path + L".old").c_str(), 0));
    EXPECT_FALSE(::DeleteFileW(path.c_str()));
  }
  EXPECT_EQ(product_->Wait(RunBoundMs()), 0);
}

TEST_F(UpdateE2E, CommandLineTooLongForTheToolEndsWith16NamingThePath) {
  // A temporary folder so deep that the container's path does not fit.
  std::wstring temp = L"C:\\t";
  ::CreateDirectoryW(temp.c_str(), nullptr);
  while (temp.size() < 200) {
    temp += L"\\deep_folder_level";
    ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
  }
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", L"C:\\tool_command_line.txt");
  StartModule();
  EXPECT_EQ(Run(L"-ForFactory -log", false), 16);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "CreateProcess DownloadTool fail,error:0xce, exit=16");
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("vmrDrivertemp\\DownLoadsw.fls"));
  EXPECT_GE(PauseAfter(lines.back()), 2900);
  EXPECT_FALSE(FileExists(L"C:\\tool_command_line.txt")) << "the tool is never started with a cut path";
}

// A tool that crashes must not leave the unattended run waiting (no crash
// box, no debugger): exit 17 within the bound, the output so far in the log.
TEST_F(UpdateE2E, ToolThatCrashesInTestModeEndsWith17WithinTheBound) {
  StartModule();
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n\"\n"
             "crash\n");
  EXPECT_EQ(Run(L"-ForTest -log", false, 120000), 17);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(ReadFileBytes(AppLogPath()), HasSubstr("Full log:Please reboot your phone device"));
  EXPECT_EQ(lines.back(), "Error happens during updating process,exit =17");
  EXPECT_GE(PauseBeforeFullLog(), 2900);
  // From the tool's last words, right before its crash, to the end: the
  // 3000 ms pause and little else, far from the five minutes of silence the
  // program would otherwise wait out. The emulated program gets more.
  const long ended = PauseAfter("Device synchronized...");
  ASSERT_GE(ended, 0);
  EXPECT_LT(ended, ProgramUnderEmulation() ? 30000 : 10000);
}

// A tool that ends without a word, after long output: exit 17, and the whole
// output is in the log over as many "Full log:" records as it needs.
TEST_F(UpdateE2E, ToolThatEndsSilentlyEndsWith17AndLogsAllItsOutput) {
  StartModule();
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n\"\n"
             "flood 5000 1 97 \"written block\\r\\n\"\nexit 0\n");
  EXPECT_EQ(Run(L"-ForFactory -log", false, 120000), 17);
  const auto lines = ReadLogMessages(AppLogPath());
  // 5000 bytes of 15-byte lines: 333 whole ones, every one of them logged.
  const std::string log = ReadFileBytes(AppLogPath());
  size_t records = 0;
  size_t blocks = 0;
  for (size_t at = log.find("Full log:"); at != std::string::npos; at = log.find("Full log:", at + 1)) ++records;
  for (size_t at = log.find("written block"); at != std::string::npos; at = log.find("written block", at + 1)) {
    ++blocks;
  }
  EXPECT_GE(records, 5u);
  EXPECT_EQ(blocks, 333u);
  EXPECT_GE(PauseBeforeFullLog(), 2900);
  EXPECT_EQ(lines.back(), "Error happens during updating process,exit =17");
  EXPECT_TRUE(FileExists(WorkFolder()));
}

TEST_F(UpdateE2E, ModuleBackWithAnotherVersionEndsWith18) {
  StartModule("set version-after-flash 81.20.0103.05\n");
  EXPECT_EQ(Run(L"-ForTest -log", false), 18);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {std::string("Check result, DevVer:81.20.0103.05, FlsVer:") + kCarriedVersion,
                              "Verify Fail, please try again !", "CheckUpdateResult  Done",
                              "Verify return invalid. exit=18"}));
  EXPECT_EQ(lines.back(), "Verify return invalid. exit=18");
  EXPECT_GE(PauseAfter(lines.back()), 2900);
}

// A module back from the flash that answers the version question with an
// error has not shown that it took the carried firmware.
TEST_F(UpdateE2E, ModuleThatCannotTellItsVersionAfterTheFlashEndsWith18) {
  StartModule("command ATi8?\n  default\ncommand ATi8?\n  error\n");
  EXPECT_EQ(Run(L"-ForTest -log", false), 18);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"CheckUpdateResult Enter",
                              std::string("Check result, DevVer:, FlsVer:") + kCarriedVersion,
                              "Verify Fail, please try again !", "Verify return invalid. exit=18"}));
  EXPECT_EQ(lines.back(), "Verify return invalid. exit=18");
  EXPECT_TRUE(FlashDriverInstalled()) << "a failed verification leaves the driver for the next try";
}

// The carried version compared with regard to letter case: a module that
// reports it in small letters has not got it.
TEST_F(UpdateE2E, ModuleVersionDifferingOnlyInCaseEndsWith18) {
  // The container tool stand-in then unpacks a version with letters.
  standin::SetSetting(L"Q760_FLS_TOOL", L"long-version");
  const std::string carried = "81.20.0104.00_T01_THE.FORTY.CHARACTERS.X";
  const std::string small = "81.20.0104.00_t01_the.forty.characters.x";
  StartModule("set version-after-flash " + small + "\n");
  EXPECT_EQ(Run(L"-ForTest -log", false), 18);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"Check result, DevVer:" + small + ", FlsVer:" + carried,
                              "Verify Fail, please try again !", "Verify return invalid. exit=18"}));
  EXPECT_EQ(lines.back(), "Verify return invalid. exit=18");
}

// The module comes back 14.5 s after the flash: natively some ten seconds
// into the verification, after several checks found nothing. How far into
// it depends on how long the download's closing steps took on this machine,
// and a slow one may even finish them after the return; so everything is
// measured from the return itself, as the module recorded it.
TEST_F(UpdateE2E, ModuleBackLateIsFoundByTheFirstCheckAfterItsReturn) {
  StartModule("set flash-return 14500\n");
  EXPECT_EQ(Run(L"-ForTest -log", false), 0);
  const auto records = ReadTimedLogRecords(AppLogPath());
  const long back = module_->BackAtMs();
  const long verifyStart = LoggedAtMs(records, "ThreadCheckUpdateResult enter");
  const long found = LoggedAtMs(records, "CheckUpdateResult Enter");
  ASSERT_GE(back, 0);
  ASSERT_GE(verifyStart, 0);
  ASSERT_GE(found, 0);
  // Nothing was taken for the module before it was back, nor in the quiet
  // first 3000 ms.
  EXPECT_GE(found, back) << "found before the module came back";
  EXPECT_GT(found - verifyStart, kQuietMs);
  // A check that finds nothing ends with its record. One under way at the
  // return may still miss the module; a check that started after it must not.
  // No check starts in the quiet time, so a return before its end leaves none.
  const long firstCheck = verifyStart + kQuietMs;
  long missedAfterBack = 0;
  std::string account = "module back at " + std::to_string(back) + "; the verification's records:\n";
  for (const auto& record : records) {
    if (record.ms < verifyStart || record.ms > found) continue;
    account += "  " + std::to_string(record.ms) + " " + record.message + "\n";
    if (record.ms > back && record.message == kCheckFoundNothing) ++missedAfterBack;
  }
  EXPECT_LE(missedAfterBack, back > firstCheck ? 1 : 0) << "a check after the return did not find the module\n"
                                                         << account << module_->Trace();
  // Found within one step of the schedule after the return (or after the
  // quiet time), plus the check under way then and the one that found it.
  EXPECT_LE(found - std::max(back, firstCheck), kCheckStepMs + 2 * CheckAllowanceMs()) << account;
}

TEST_F(UpdateE2E, ModuleThatNeverComesBackEndsWith19AfterThirtySeconds) {
  StartModule("set flash-return never\n");
  EXPECT_EQ(Run(L"-ForTest -log", false), 19);
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_TRUE(InOrder(lines, {"ThreadCheckUpdateResult enter", "No normal mode device found within 30s!",
                              "No devcie found for verify. exit=19"}));
  EXPECT_EQ(lines.back(), "No devcie found for verify. exit=19");
  EXPECT_GE(PauseAfter(lines.back()), 2900);
  const auto records = ReadTimedLogRecords(AppLogPath());
  const long start = LoggedAtMs(records, "ThreadCheckUpdateResult enter");
  const long gaveUp = LoggedAtMs(records, "No normal mode device found within 30s!");
  ASSERT_GE(start, 0);
  // The clock starts right after the first record; the last check, made in
  // second 29, may run past the limit before the give-up is seen.
  EXPECT_GE(gaveUp - start, kGiveUpMs);
  EXPECT_LE(gaveUp - start, kGiveUpMs + CheckAllowanceMs() + kCheckStepMs);
}

}  // namespace
}  // namespace q760::testkit
