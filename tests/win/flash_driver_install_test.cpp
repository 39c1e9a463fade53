// The flash driver's installation and removal, each run in a process of its
// own (testkit/driver_stage_host) with the stand-in installer in a work
// folder whose path holds a space, as under many users' temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/handles.h"
#include "testkit/driver_stage_host.h"
#include "testkit/late_driver_registration.h"
#include "testkit/process_runner.h"
#include "testkit/standins/driver_installer/installer_settings.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

namespace script = driverinstaller;

const std::wstring kWorkFolder = L"C:\\users\\Ann Lee\\Temp\\vmrDrivertemp\\";
const std::string kWorkFolderNarrow(kWorkFolder.begin(), kWorkFolder.end());

std::wstring InfFolder() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\inf\\";
}

std::vector<std::string> Journal() { return testkit::SplitCrLfLines(testkit::ReadFileBytes(script::kJournalPath)); }

void SetScript(const wchar_t* name, DWORD value) {
  ::RegSetKeyValueW(HKEY_CURRENT_USER, script::kScriptKey, name, REG_DWORD, &value, sizeof value);
}

// The installed copies of the package's INF in the INF folder.
std::vector<std::wstring> InstalledCopies() {
  const std::string package = testkit::ReadFileBytes(kWorkFolder + L"FlashUSB.inf");
  std::vector<std::wstring> copies;
  WIN32_FIND_DATAW found{};
  UniqueFindHandle find(::FindFirstFileW((InfFolder() + L"oem*.inf").c_str(), &found));
  if (!find) return copies;
  do {
    if (testkit::ReadFileBytes(InfFolder() + found.cFileName) == package) copies.emplace_back(found.cFileName);
  } while (::FindNextFileW(find.get(), &found));
  return copies;
}

// Visible top-level windows, by handle.
BOOL CALLBACK CollectVisible(HWND window, LPARAM list) {
  if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}
std::vector<HWND> VisibleWindows() {
  std::vector<HWND> windows;
  ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

struct HostRun {
  int exitCode = -1;
  long endedAtMs = -1;  // ms of the local day, as the log's records
  std::vector<std::string> newWindows;  // "caption [class]" of every window that came up meanwhile
};

// Runs one step in the host and watches the desktop while it runs. A window
// that comes up is noted and closed, so a box fails the test instead of
// holding it.
HostRun RunHost(const std::wstring& arguments, DWORD timeoutMs) {
  const std::vector<HWND> before = VisibleWindows();
  testkit::ClearProductLogs();  // each host is a first run: its log holds its own lines only
  HostRun run;
  testkit::ChildProcess host;
  if (!host.Start(testkit::FromUnixPath(Q760_DRIVER_STAGE_HOST), arguments)) return run;
  const ULONGLONG start = ::GetTickCount64();
  while (::GetTickCount64() - start < timeoutMs) {
    run.exitCode = host.Wait(100);
    for (HWND window : VisibleWindows()) {
      if (std::find(before.begin(), before.end(), window) != before.end()) continue;
      wchar_t caption[256] = {};
      wchar_t className[256] = {};
      ::GetWindowTextW(window, caption, 256);
      ::GetClassNameW(window, className, 256);
      std::wstring seen = std::wstring(caption) + L" [" + className + L"]";
      run.newWindows.emplace_back(seen.begin(), seen.end());
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (run.exitCode != -1) break;
  }
  run.endedAtMs = host.EndedAtMs();
  std::sort(run.newWindows.begin(), run.newWindows.end());
  run.newWindows.erase(std::unique(run.newWindows.begin(), run.newWindows.end()), run.newWindows.end());
  return run;
}

long LoggedAt(const std::string& line) {
  return testkit::LoggedAtMs(testkit::ReadTimedLogRecords(testkit::AppLogPath()), line);
}

// The time of the log's last record (-1: none).
long LastRecordAt() {
  const auto records = testkit::ReadTimedLogRecords(testkit::AppLogPath());
  return records.empty() ? -1 : records.back().ms;
}

// The driver wait counts whole seconds of the clock from the second its
// "beginTime=" record names, polling every 50 ms: it gives up at the first
// poll in the second after the limit, then pauses 3000 ms before the end.
void ExpectGaveUpAfterWholeSeconds(const HostRun& run, long limitSeconds) {
  long long began = -1;
  for (const auto& line : testkit::ReadLogMessages(testkit::AppLogPath())) {
    if (line.rfind("beginTime=", 0) == 0) began = std::strtoll(line.c_str() + 10, nullptr, 10);
  }
  ASSERT_GE(began, 0);
  const long beganAt = testkit::MsOfDayFromUnixMs(began * 1000);
  const long gaveUp = LoggedAt("Can not find flashloader driver within 50s, eixt=14!");
  ASSERT_GE(gaveUp, 0);
  EXPECT_GE(gaveUp - beganAt, (limitSeconds + 1) * 1000);
  EXPECT_LT(gaveUp - beganAt, (limitSeconds + 2) * 1000);
  EXPECT_GE(run.endedAtMs - gaveUp, 2900) << "the pause before the end";
}

std::wstring HostFolderArgument() { return L"\"" + kWorkFolder.substr(0, kWorkFolder.size() - 1) + L"\""; }
std::wstring Install(DWORD waitLimitSeconds) {
  return L"install " + HostFolderArgument() + L" " + std::to_wstring(waitLimitSeconds);
}
std::wstring Remove() { return L"remove " + HostFolderArgument(); }

class FlashDriverInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The work folder as extraction leaves it: the installer and the package,
    // written by the host from the payload it carries.
    for (const wchar_t* folder : {L"C:\\users\\Ann Lee", L"C:\\users\\Ann Lee\\Temp", L"C:\\users\\Ann Lee\\Temp\\vmrDrivertemp"})
      ::CreateDirectoryW(folder, nullptr);
    testkit::ChildProcess extract;
    ASSERT_TRUE(extract.Start(testkit::FromUnixPath(Q760_DRIVER_STAGE_HOST), L"extract " + HostFolderArgument()));
    ASSERT_EQ(extract.Wait(30000), testkit::kHostExtracted);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, script::kScriptKey);
    ::DeleteFileW(script::kJournalPath);
  }
  void TearDown() override {
    for (const auto& copy : InstalledCopies()) ::DeleteFileW((InfFolder() + copy).c_str());
  }
  // The lines of the last host run.
  std::vector<std::string> NewLines() { return testkit::ReadLogMessages(testkit::AppLogPath()); }
  // A file that is not a program in the installer's place.
  void InstallerNotAProgram() {
    HANDLE file = ::CreateFileW((kWorkFolder + L"dpinst.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "not a program\r\n";
    DWORD written = 0;
    ::WriteFile(file, text, sizeof text - 1, &written, nullptr);
    ::CloseHandle(file);
  }
};

const char kFound[] = "Find driver:IMC_FLASH,NTamd64,NTx86, Version:03/14/2024,2.1.7.0";

std::string OemPrefixLine() {
  const std::wstring prefix = InfFolder() + L"oem";
  return "System oem Path = " + std::string(prefix.begin(), prefix.end());
}

TEST_F(FlashDriverInstall, InstalledWithCode256ThenRemovedByItsQuotedPath) {
  const HostRun install = RunHost(Install(50), 30000);
  EXPECT_EQ(install.exitCode, testkit::kHostInstallPostedDownload);
  EXPECT_EQ(install.newWindows, std::vector<std::string>{});
  const auto lines = NewLines();
  ASSERT_EQ(lines.size(), 10u) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"---------------log start------------------", "Load driver to begin",
                                      "Exe Name:" + kWorkFolderNarrow + "dpinst.exe",
                                      "Install Driver exit , exitCode=256.", "Install Driver success!"}));
  EXPECT_TRUE(std::regex_match(lines[5], std::regex("beginTime=[0-9]+\\."))) << lines[5];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
            (std::vector<std::string>{OemPrefixLine(), kFound, "Driver Is Installed success.",
                                      "To start download process "}));
  ASSERT_EQ(InstalledCopies().size(), 1u);

  // The installer got the product's parameters and ran in the work folder.
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 2u) << ::testing::PrintToString(journal);
  std::smatch start;
  ASSERT_TRUE(std::regex_match(journal[0], start, std::regex(R"(start install args=\[(.*)\] folder=\[(.*)\] errormode=\d+)")))
      << journal[0];
  EXPECT_EQ(start[1].str(), " /F /sw /se");
  EXPECT_EQ(start[2].str() + "\\", kWorkFolderNarrow);
  const std::wstring copy = InstalledCopies()[0];
  EXPECT_EQ(journal[1], "installed " + std::string(copy.begin(), copy.end()));

  // Removal: the stand-in finds the INF only when its path arrived whole.
  const HostRun removal = RunHost(Remove(), 30000);
  EXPECT_EQ(removal.exitCode, testkit::kHostRemoveReturned);
  EXPECT_EQ(removal.newWindows, std::vector<std::string>{});
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"---------------log start------------------", "UnInstallDriverFuc Enter.",
                                                   "UnInstall Driver  exit,exitCode=0.", "UnInstallDriverFuc Done."}));
  const auto removalJournal = Journal();
  ASSERT_EQ(removalJournal.size(), 4u) << ::testing::PrintToString(removalJournal);
  EXPECT_NE(removalJournal[2].find("args=[ /U \"" + kWorkFolderNarrow + "FlashUSB.inf\" /d /sw /se]"), std::string::npos)
      << removalJournal[2];
  EXPECT_EQ(removalJournal[3], "removed " + std::string(copy.begin(), copy.end()));
  EXPECT_TRUE(InstalledCopies().empty());
}

TEST_F(FlashDriverInstall, RefusalWith1223EndsWithThirteenAtOnce) {
  SetScript(script::kInstallExit, 1223);
  const HostRun run = RunHost(Install(50), 30000);
  EXPECT_EQ(run.exitCode, 13);
  // Ended as soon as the installer said so: no wait for the driver, no pause.
  EXPECT_LT(run.endedAtMs - LoggedAt("Install Driver exit , exitCode=1223."), 2000);
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"---------------log start------------------", "Load driver to begin",
                                                   "Exe Name:" + kWorkFolderNarrow + "dpinst.exe",
                                                   "Install Driver exit , exitCode=1223.",
                                                   "User abort driver install. exit=13"}));
}

TEST_F(FlashDriverInstall, OtherCodeStillWaitsAndADriverListedLateIsTaken) {
  SetScript(script::kInstallExit, 5);
  SetScript(script::kInstallMode, script::kInstallLate);
  SetScript(script::kLateMs, 2000);
  testkit::LateDriverRegistration windows;
  // Listed about two seconds after the installer ended, within a limit of three.
  const HostRun run = RunHost(Install(3), 30000);
  EXPECT_EQ(run.exitCode, testkit::kHostInstallPostedDownload);
  const auto lines = NewLines();
  ASSERT_GE(lines.size(), 8u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[3], "Install Driver exit , exitCode=5.");
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("beginTime=[0-9]+\\."))) << lines[4];
  // Polled every 50 ms meanwhile, one prefix line per poll.
  const auto polls = std::count(lines.begin(), lines.end(), OemPrefixLine());
  EXPECT_GT(polls, 10);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{kFound, "Driver Is Installed success.", "To start download process "}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Install Driver success!"), 0);
}

TEST_F(FlashDriverInstall, DriverNeverListedEndsWithFourteenAfterTheLimitAndAPause) {
  SetScript(script::kInstallMode, script::kInstallNever);
  const HostRun run = RunHost(Install(1), 30000);
  EXPECT_EQ(run.exitCode, 14);
  ExpectGaveUpAfterWholeSeconds(run, 1);
  const auto lines = NewLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "Install Driver success!");
  EXPECT_EQ(lines.back(), "Can not find flashloader driver within 50s, eixt=14!");
  EXPECT_EQ(lines[lines.size() - 2], OemPrefixLine());
}

TEST_F(FlashDriverInstall, InstallerThatCannotStartEndsAtOnceWithoutAnyBox) {
  // install: exit 12; removal: exit 20 with the system's error code. Both a
  // file that is not a program and a missing one.
  const struct {
    bool missing;
    bool removal;
    int code;
    const char* lastLine;
  } cases[] = {
      {false, false, 12, "Fail to install driver \\(dpinst\\.exe not execute\\), exit=12 !"},
      {true, false, 12, "Fail to install driver \\(dpinst\\.exe not execute\\), exit=12 !"},
      // Found out before the start: the system's ERROR_INVALID_IMAGE_HASH.
      {false, true, 20, "Fail to uninstall driver \\(dpinst\\.exe not execute\\), errorCode=577\\. exit=20"},
      {true, true, 20, "Fail to uninstall driver \\(dpinst\\.exe not execute\\), errorCode=577\\. exit=20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.removal ? "removal" : "install") + (c.missing ? ", missing" : ", not a program"));
    if (c.missing) {
      ASSERT_TRUE(::DeleteFileW((kWorkFolder + L"dpinst.exe").c_str()));
    } else {
      InstallerNotAProgram();
    }
    const HostRun run = RunHost(c.removal ? Remove() : Install(50), 30000);
    EXPECT_EQ(run.exitCode, c.code);
    // The failed start came back at once and the end followed without a pause.
    const long tried = LoggedAt(c.removal ? "UnInstallDriverFuc Enter." : "Load driver to begin");
    ASSERT_GE(tried, 0);
    EXPECT_LT(LastRecordAt() - tried, 2000);
    EXPECT_LT(run.endedAtMs - LastRecordAt(), 2000);
    EXPECT_EQ(run.newWindows, std::vector<std::string>{});
    const auto lines = NewLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(c.lastLine))) << lines.back();
    EXPECT_TRUE(Journal().empty());
  }
}

// The processes an installer that hangs noted in the journal ("hangs
// pid=N child=M"): itself and the copy it started.
std::vector<DWORD> HangingInstallerProcesses() {
  std::vector<DWORD> ids;
  std::smatch match;
  for (const auto& line : Journal()) {
    if (std::regex_match(line, match, std::regex(R"(hangs pid=(\d+) child=(\d+))"))) {
      ids.push_back(static_cast<DWORD>(std::stoul(match[1])));
      ids.push_back(static_cast<DWORD>(std::stoul(match[2])));
    }
  }
  return ids;
}

bool ProcessGone(DWORD id) {
  UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, id));
  return !process || ::WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0;
}

// An installer that never ends is ended at its limit with what it started,
// and the step goes on as after an installer's own end: the driver wait
// decides at the installation, the removal returns. Limit 10 s: the
// stand-in has long done its work by then, even on a loaded machine. A suite
// of its own, so that it runs beside the others.
class FlashDriverInstallerLimit : public FlashDriverInstall {};

TEST_F(FlashDriverInstallerLimit, InstallerThatNeverEndsIsEndedAtItsLimitWithWhatItStartedAndTheStepGoesOn) {
  const std::string ended = "The driver installer did not end within 10 s; it was ended with everything it started.";
  const struct {
    const char* name;
    bool removal;
    DWORD installMode;
    int code;
    std::vector<std::string> tail;  // the log's last lines
  } cases[] = {
      {"installs, then hangs: the driver is found", false, script::kInstallNow, testkit::kHostInstallPostedDownload,
       {kFound, "Driver Is Installed success.", "To start download process "}},
      {"installs nothing and hangs: 14 after the driver wait", false, script::kInstallNever, 14,
       {OemPrefixLine(), "Can not find flashloader driver within 50s, eixt=14!"}},
      {"the removal hangs: the step returns", true, script::kInstallNow, testkit::kHostRemoveReturned,
       {ended, "UnInstall Driver  exit,exitCode=1460.", "UnInstallDriverFuc Done."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(script::kJournalPath);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, script::kScriptKey);
    SetScript(c.removal ? script::kRemoveHangs : script::kInstallHangs, 1);
    SetScript(script::kInstallMode, c.installMode);
    if (c.removal) {
      // The driver to remove, installed by an installer that ends.
      ASSERT_EQ(RunHost(Install(50), 60000).exitCode, testkit::kHostInstallPostedDownload);
      ASSERT_EQ(InstalledCopies().size(), 1u);
    }
    const HostRun run = RunHost(c.removal ? Remove() + L" 50 10000" : Install(1) + L" 10000", 90000);
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_EQ(run.newWindows, std::vector<std::string>{});
    const auto lines = NewLines();
    ASSERT_GE(lines.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - c.tail.size(), lines.end()), c.tail)
        << ::testing::PrintToString(lines);
    if (!c.removal) {
      const auto at = std::find(lines.begin(), lines.end(), ended);
      ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
      ASSERT_NE(at + 1, lines.end());
      EXPECT_EQ(*(at + 1), "Install Driver exit , exitCode=1460.");
    }
    const auto ids = HangingInstallerProcesses();
    ASSERT_EQ(ids.size(), 2u) << ::testing::PrintToString(Journal());
    for (DWORD id : ids) EXPECT_TRUE(ProcessGone(id)) << "installer process " << id << " still runs";
    for (const auto& copy : InstalledCopies()) ::DeleteFileW((InfFolder() + copy).c_str());
  }
}

// The real limit, once, in a suite of its own so that it runs beside the
// others: polling goes on for more than 50 whole seconds, then the pause,
// then 14.
class FlashDriverRealWait : public FlashDriverInstall {};

TEST_F(FlashDriverRealWait, LimitIsFiftyWholeSeconds) {
  SetScript(script::kInstallExit, 7);
  SetScript(script::kInstallMode, script::kInstallNever);
  const HostRun run = RunHost(Install(50), 120000);
  EXPECT_EQ(run.exitCode, 14);
  ExpectGaveUpAfterWholeSeconds(run, 50);
  const auto lines = NewLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Can not find flashloader driver within 50s, eixt=14!");
}

}  // namespace
}  // namespace q760
