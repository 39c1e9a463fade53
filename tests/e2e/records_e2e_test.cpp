// What a run leaves for fleet software, read as fleet software reads it: the
// status record through the registry (64-bit view), the result file parsed
// as JSON, and the Application-log event from Wine's trace of ReportEventW
// (a stub there that traces its call: the fixme line holds the type and the
// ID, the eventlog line the text; this suite runs with WINEDEBUG=+eventlog
// and Wine's messages in the file Q760_WINE_STDERR names).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/test_paths.h"
#include "testkit/user_security.h"
#include "testkit/window_driver.h"
#include "testkit/standins/standin_settings.h"

namespace q760::testkit {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr const wchar_t* kRecordKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool";
constexpr const wchar_t* kResultFile = L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json";
constexpr int kNextButton = 1015;
constexpr int kCancelButton = 1016;
constexpr const char* kCarried = "81.20.0104.00";   // the stand-in container's
constexpr const char* kModule = "81.20.0103.05";    // the simulated module's
constexpr const char* kImei = "864209040000017";
constexpr const char* kProgram = "1.0.0.11";
constexpr DWORD kAttemptStarted = 0xFFFFFFFF;

// A key's values in the 64-bit view: numbers as their decimal text, text of
// `textType` as is, any other type as "(type N)" (so a value of the wrong
// type shows); nothing when the key is not there.
std::map<std::wstring, std::wstring> ReadValues(const wchar_t* path, DWORD textType) {
  std::map<std::wstring, std::wstring> values;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return values;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256, type = 0;
    BYTE data[2048];
    DWORD size = sizeof data;
    if (::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    if (type == REG_DWORD) {
      values[name] = std::to_wstring(*reinterpret_cast<DWORD*>(data));
    } else if (type == textType) {
      values[name] = std::wstring(reinterpret_cast<wchar_t*>(data), size / sizeof(wchar_t)).c_str();
    } else {
      values[name] = L"(type " + std::to_wstring(type) + L")";
    }
  }
  ::RegCloseKey(key);
  return values;
}

// The status record's values as a detection rule reads them.
std::map<std::wstring, std::wstring> ReadRecord() { return ReadValues(kRecordKey, REG_SZ); }

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// As an earlier run leaves the record (with the key's own descriptor, which
// the program judges); this run must replace all but the module's version
// when it reads none.
void PlantEarlierRecord() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:BAD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HKEY key = nullptr;
  LONG made = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                &attributes, &key, nullptr);
  // Set again: Wine applies the parent's inheritable entries in place of the
  // DACL handed to the creation.
  if (made == ERROR_SUCCESS) {
    made = ::RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor);
  }
  ::LocalFree(descriptor);
  ASSERT_EQ(made, ERROR_SUCCESS);
  const DWORD zero = 0;
  ::RegSetValueExW(key, L"LastAttemptStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  const std::wstring earlier = L"81.20.0100.00";
  ::RegSetValueExW(key, L"ModuleVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(earlier.c_str()),
                   static_cast<DWORD>((earlier.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

constexpr const wchar_t* kSourceKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Q760_FWUpdateTool";

// The event source's registration: its values (REG_EXPAND_SZ as its
// unexpanded text) and "(key)"; empty when not registered.
std::map<std::wstring, std::wstring> ReadSource() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return {};
  ::RegCloseKey(key);
  auto values = ReadValues(kSourceKey, REG_EXPAND_SZ);
  values[L"(key)"] = L"";
  return values;
}

bool RecordExists() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

struct TracedEvent {
  unsigned type = 0;
  unsigned id = 0;
  std::string text;
};

// Wine's messages of this test program and the processes it started.
std::string WineMessages() {
  char path[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("Q760_WINE_STDERR", path, MAX_PATH) == 0) return "";
  return ReadFileBytes(FromUnixPath(path));
}

// The events ReportEventW traced, from `offset` in Wine's messages on.
std::vector<TracedEvent> TracedEvents(size_t offset = 0) {
  const std::string messages = WineMessages();
  std::vector<TracedEvent> events;
  const std::regex call(R"(fixme:advapi:ReportEventW \([0-9A-Fa-f]+,0x([0-9a-fA-F]+),0x[0-9a-fA-F]+,0x([0-9a-fA-F]+),)");
  const std::regex text(R"((trace|warn|err):eventlog:ReportEventW L"(.*)\"\s*$)");
  std::istringstream lines(offset < messages.size() ? messages.substr(offset) : "");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, call)) {
      events.push_back({static_cast<unsigned>(std::stoul(match[1], nullptr, 16)),
                        static_cast<unsigned>(std::stoul(match[2], nullptr, 16)), ""});
    } else if (std::regex_search(line, match, text) && !events.empty()) {
      events.back().text += match[2];
    }
  }
  return events;
}

size_t WineMessagesSize() { return WineMessages().size(); }

nlohmann::json ReadResult() {
  const std::string bytes = ReadFileBytes(kResultFile);
  return nlohmann::json::parse(bytes, nullptr, false);
}

// "YYYY-MM-DDThh:mm:ssZ" of now, to bound a recorded time.
std::string UtcNow() {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}

struct Expected {
  int exitCode;
  const char* exitName;
  const char* outcome;
  const char* mode;
  const char* message;
  const char* carried;  // nullptr: unknown
  const char* before;
  const char* after;
  const char* imei;
  unsigned eventType;
};

class RecordsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    ClearProductLogs();
    traceOffset_ = WineMessagesSize();
  }

  void AttachModuleNodes(const std::string& settings = "") {
    AddDeviceNode(MakerModuleNode());
    AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
    module_ = std::make_unique<SimModule>();
    ASSERT_TRUE(module_->Start("set reset-silence never\nset flash-return 1000\n" + settings, L"COM12"));
    standin::SetSetting(L"Q760_SIM_MODULE_DIR", module_->Dir().c_str());
  }

  void ToolScript(const std::string& script) {
    const std::wstring path = L"C:\\download_tool_script.txt";
    ASSERT_TRUE(WriteFileBytes(path, script));
    standin::SetSetting(L"Q760_DOWNLOAD_TOOL_SCRIPT", path.c_str());
  }

  // Starts the program and follows LastAttemptStatus while it runs.
  int RunWatched(const std::wstring& arguments) {
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      while (!done) {
        const auto record = ReadRecord();
        const auto status = record.find(L"LastAttemptStatus");
        if (status != record.end()) statusesSeen_.insert(std::stoul(status->second));
        ::Sleep(20);
      }
    });
    started_ = UtcNow();
    const int code = product_.Start(ProductExe(), arguments) ? product_.Wait(180000) : -2;
    ended_ = UtcNow();
    done = true;
    watcher.join();
    return code;
  }

  HWND StartUntilNext(const std::wstring& arguments) {
    started_ = UtcNow();
    if (!product_.Start(ProductExe(), arguments)) return nullptr;
    HWND window = WaitForWindow(kCaption, 60000, product_.Id());
    if (window == nullptr) return nullptr;
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (!(ControlVisible(window, kNextButton) && ControlEnabled(window, kNextButton))) {
      if (::GetTickCount64() > end) return nullptr;
      ::Sleep(50);
    }
    return window;
  }

  // The three outputs of the run just ended, against `e`.
  void ExpectRecords(const Expected& e, const std::wstring& moduleVersion) {
    const auto record = ReadRecord();
    EXPECT_EQ(record.at(L"LastAttemptStatus"), std::to_wstring(e.exitCode));
    EXPECT_EQ(record.at(L"LastAttemptMode"), Wide(e.mode));
    EXPECT_EQ(record.at(L"LastAttemptVersion"), Wide(e.carried ? e.carried : ""));
    EXPECT_EQ(record.at(L"ModuleVersion"), moduleVersion);
    EXPECT_EQ(record.at(L"ProgramVersion"), Wide(kProgram));
    EXPECT_EQ(record.at(L"LogFolder"), L"C:\\CorvaneLog");
    const std::string time(record.at(L"LastAttemptTime").begin(), record.at(L"LastAttemptTime").end());
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << time;
    EXPECT_GE(time, started_);
    EXPECT_LE(time, ended_);

    const nlohmann::json result = ReadResult();
    ASSERT_TRUE(result.is_object()) << ReadFileBytes(kResultFile);
    EXPECT_EQ(result["schema"], 1);
    EXPECT_EQ(result["program"], kProgram);
    EXPECT_EQ(result["mode"], e.mode);
    EXPECT_EQ(result["exitCode"], e.exitCode);
    EXPECT_EQ(result["exitName"], e.exitName);
    EXPECT_EQ(result["outcome"], e.outcome);
    EXPECT_EQ(result["message"], e.message);
    const auto textOrNull = [](const char* text) { return text ? nlohmann::json(text) : nlohmann::json(nullptr); };
    EXPECT_EQ(result["carriedVersion"], textOrNull(e.carried));
    EXPECT_EQ(result["moduleVersionBefore"], textOrNull(e.before));
    EXPECT_EQ(result["moduleVersionAfter"], textOrNull(e.after));
    EXPECT_EQ(result["imei"], textOrNull(e.imei));
    // Known only once "Verify OK" was reached.
    EXPECT_EQ(result["moduleFunctionBack"], e.exitCode == 0    ? nlohmann::json(true)
                                            : e.exitCode == 24 ? nlohmann::json(false)
                                                               : nlohmann::json(nullptr));
    EXPECT_EQ(result["logFolder"], "C:\\CorvaneLog");
    EXPECT_EQ(result["ended"], std::string(time.begin(), time.end())) << "the registry's time";
    EXPECT_GE(result["started"].get<std::string>(), started_.substr(0, 17)) << "minute of the start";
    EXPECT_GE(result["durationMs"].get<long long>(), 0);
    EXPECT_LE(result["durationMs"].get<long long>(), 300000) << "a minute's wait for the module's function included";

    ExpectOneEvent(e);
  }

  void ExpectOneEvent(const Expected& e) {
    const auto events = TracedEvents(traceOffset_);
    ASSERT_EQ(events.size(), 1u) << WineMessages().substr(traceOffset_);
    EXPECT_EQ(events[0].id, 100u + e.exitCode);
    EXPECT_EQ(events[0].type, e.eventType);
    const auto known = [](const char* text) { return std::string(text ? text : "unknown"); };
    EXPECT_EQ(events[0].text, std::string(e.message) + " | mode " + e.mode + " | carried firmware " + known(e.carried) +
                                  " | module before " + known(e.before) + " | module after " + known(e.after) +
                                  " | program " + kProgram);
  }

  size_t traceOffset_ = 0;
  std::string started_, ended_;
  std::set<unsigned long> statusesSeen_;
  std::unique_ptr<SimModule> module_;
  ChildProcess product_;
};

constexpr unsigned kInformation = 4, kWarning = 2, kError = 1;

// Without -log: the records do not depend on it.
TEST_F(RecordsE2E, FactoryUpdateEndingWithZero) {
  AttachModuleNodes();
  PlantEarlierRecord();
  ASSERT_EQ(RunWatched(L"-ForFactory"), 0);
  ExpectRecords({0, "Completed", "success", "Factory", "Complete process done, exit= 0 .", kCarried, kModule, kCarried,
                 kImei, kInformation},
                Wide(kCarried));
  EXPECT_TRUE(statusesSeen_.count(kAttemptStarted)) << "the attempt is recorded as started before the reset";
  EXPECT_FALSE(FileExists(L"C:\\CorvaneLog\\Q760_FWUpdateTool.log")) << "no -log, no log";
  // The elevated run registered the source; without the .NET Framework's
  // message file it names none.
  EXPECT_EQ(ReadSource(), (std::map<std::wstring, std::wstring>{{L"(key)", L""}, {L"TypesSupported", L"7"}}));
}

TEST_F(RecordsE2E, FactoryRunWithoutAModuleEndingWithFour) {
  PlantEarlierRecord();
  // The .NET Framework's message file, as Windows 8 and later carry it.
  ::CreateDirectoryW(L"C:\\windows\\Microsoft.NET", nullptr);
  ::CreateDirectoryW(L"C:\\windows\\Microsoft.NET\\Framework64", nullptr);
  ::CreateDirectoryW(L"C:\\windows\\Microsoft.NET\\Framework64\\v4.0.30319", nullptr);
  ASSERT_TRUE(WriteFileBytes(L"C:\\windows\\Microsoft.NET\\Framework64\\v4.0.30319\\EventLogMessages.dll", "MZ"));
  ASSERT_EQ(RunWatched(L"-ForFactory -log"), 4);
  // Nothing of the module or the firmware was read: ModuleVersion stays.
  ExpectRecords({4, "NoValidDevice", "failure", "Factory", "No device connected.exit=4", nullptr, nullptr, nullptr,
                 nullptr, kError},
                L"81.20.0100.00");
  EXPECT_FALSE(statusesSeen_.count(kAttemptStarted)) << "no reset, no started attempt";
  EXPECT_EQ(ReadSource()[L"EventMessageFile"],
            L"%SystemRoot%\\Microsoft.NET\\Framework64\\v4.0.30319\\EventLogMessages.dll");
}

// Another party made C:\CorvaneLog first and holds it open without delete
// sharing: the run can neither use it nor move it aside. It logs into a
// folder of its own, whose name the record and the result file give, and
// writes nothing into the held one.
TEST_F(RecordsE2E, LogFolderHeldByAnotherPartyLeavesTheRunAFolderOfItsOwn) {
  UserOwnedSecurity security(L"D:(A;OICI;FA;;;WD)");
  ASSERT_TRUE(security.Valid());
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\CorvaneLog", security.Attributes()));
  HANDLE held = ::CreateFileW(L"C:\\CorvaneLog", FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_EQ(RunWatched(L"-ForFactory -log"), 4);
  EXPECT_TRUE(NamesInFolder(L"C:\\CorvaneLog").empty()) << "written into the held folder";
  ::CloseHandle(held);

  const std::wstring folder = ReadRecord()[L"LogFolder"];
  ASSERT_EQ(folder.rfind(L"C:\\CorvaneLog-run-", 0), 0u) << std::string(folder.begin(), folder.end());
  EXPECT_EQ(folder.size(), std::wstring(L"C:\\CorvaneLog-run-").size() + 32);
  const nlohmann::json result = nlohmann::json::parse(ReadFileBytes(folder + L"\\Q760_FWUpdateTool.result.json"),
                                                      nullptr, false);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["logFolder"], std::string(folder.begin(), folder.end()));
  EXPECT_EQ(result["exitCode"], 4);
  const auto lines = ReadLogMessages(folder + L"\\Q760_FWUpdateTool.log");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Log folder C:\\CorvaneLog is owned by another account and could not be moved aside; this run "
                      "logs into " + std::string(folder.begin(), folder.end()) + ".");
  EXPECT_EQ(lines.back(), "No device connected.exit=4");
}

TEST_F(RecordsE2E, NormalRunCancelledWithTen) {
  AttachModuleNodes();
  HWND window = StartUntilNext(L"");
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  ASSERT_EQ(product_.Wait(60000), 10);
  ended_ = UtcNow();
  ExpectRecords({10, "Cancelled", "retry", "Normal", "Click the cancel button,exit=10.", kCarried, kModule, nullptr,
                 kImei, kWarning},
                Wide(kModule));
}

TEST_F(RecordsE2E, FlashToolFailureEndingWith17) {
  AttachModuleNodes();
  ToolScript("print \"Please reboot your phone device\\r\\n\"\nwait-download\nprint \"Device synchronized\\r\\n\"\n"
             "exit 1\n");
  ASSERT_EQ(RunWatched(L"-ForFactory -log"), 17);
  ExpectRecords({17, "DownloadFailed", "retry", "Factory", "Error happens during updating process,exit =17", kCarried,
                 kModule, nullptr, kImei, kWarning},
                Wide(kModule));
  EXPECT_TRUE(statusesSeen_.count(kAttemptStarted));
}

// The radio left off after the flash: the firmware was written and verified,
// but the module does not work as it did. About a minute after "Verify OK"
// the run ends with 24, the window says what to do, and the journal entry
// is closed as after any verified flash.
TEST_F(RecordsE2E, RadioOffAfterTheFlashEndsWith24WithItsRecordsAndTheJournalClosed) {
  AttachModuleNodes("set cfun-after-flash 0\n");
  const auto account = [&] {
    return "\nthe program's log:\n" + ReadFileBytes(AppLogPath()) + "\nthe module's account:\n" + module_->Trace();
  };
  HWND window = StartUntilNext(L"-log");
  ASSERT_NE(window, nullptr) << account();
  PressButton(window, kNextButton);
  ASSERT_TRUE(WaitUntil([&] { return ControlText(window, 1000) == L"Update written. Please restart the notebook."; },
                        300000))
      << account();
  EXPECT_THAT(ControlText(window, 1001), HasSubstr(L"Restart the notebook. If the mobile network does not come back, "
                                                   L"contact support."));
  ASSERT_EQ(product_.Wait(60000), 24) << account();
  ended_ = UtcNow();
  const char* exitLine = "Module function not back within 60 s, exit=24";
  ExpectRecords({24, "ModuleFunctionNotBack", "failure", "Normal", exitLine, kCarried, kModule, kCarried, kImei,
                 kWarning},
                Wide(kCarried));
  const auto records = ReadTimedLogRecords(AppLogPath());
  const long verified = LoggedAtMs(records, "Verify OK ! Firmware Updated Successfully !");
  const long waited = LoggedAtMs(records, exitLine) - verified;
  EXPECT_GE(waited, 59000) << account();
  EXPECT_LE(waited, 68000) << account();
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, testing::Contains("Module function not back: AT+CFUN?: +CFUN: 0, AT+CPIN?: +CPIN: READY"));
  EXPECT_EQ(lines.back(), exitLine);
  EXPECT_EQ(ReadValues(L"SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal", REG_SZ).count(L"Entry"), 0u)
      << "the journal entry is closed: the firmware was written";
}

// A reader of the previous result file never sees half a file: the run
// replaces it whole, or leaves it as it was while a reader holds it (Windows
// refuses to rename over an open file, with delete sharing too).
TEST_F(RecordsE2E, PreviousResultFileIsReplacedWholeOrKeptWhileHeldOpen) {
  AttachModuleNodes();
  const std::string previous = "{\"schema\": 1, \"exitCode\": 7, \"note\": \"previous run\"}\n";
  const DWORD none = 0xFFFFFFFF;
  for (const DWORD share : {none, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(share == none ? "no reader" : "reader sharing " + std::to_string(share));
    ClearProductLogs();
    HWND window = StartUntilNext(L"-log");
    ASSERT_NE(window, nullptr);
    // The run has made the log folder (the log's); the previous file goes in
    // it now.
    ASSERT_TRUE(WriteFileBytes(kResultFile, previous));
    HANDLE reader = share == none ? INVALID_HANDLE_VALUE
                                  : ::CreateFileW(kResultFile, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(reader == INVALID_HANDLE_VALUE, share == none);
    PressButton(window, kCancelButton);
    ASSERT_EQ(product_.Wait(60000), 10);
    if (reader != INVALID_HANDLE_VALUE) {
      char held[256] = {};
      DWORD read = 0;
      ::ReadFile(reader, held, sizeof held - 1, &read, nullptr);
      ::CloseHandle(reader);
      EXPECT_EQ(std::string(held, read), previous) << "the reader's file is untouched";
    }
    const std::string now = ReadFileBytes(kResultFile);
    const nlohmann::json parsed = nlohmann::json::parse(now, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << now;
    if (share == none) {
      EXPECT_EQ(parsed["exitCode"], 10) << "replaced";
    } else {
      EXPECT_TRUE(now == previous || parsed["exitCode"] == 10) << now;
    }
    for (const std::wstring& name : NamesInFolder(L"C:\\CorvaneLog")) {
      EXPECT_EQ(name.find(L".new"), std::wstring::npos) << "no new file left beside it";
    }
  }
}

// Runs that end before the administrator check write no record and no
// result file, but their event.
TEST_F(RecordsE2E, SecondCopyAndBadCommandLineWriteOnlyTheirEvent) {
  AttachModuleNodes();
  HWND window = StartUntilNext(L"");
  ASSERT_NE(window, nullptr);
  ClearProductLogs();

  traceOffset_ = WineMessagesSize();
  EXPECT_EQ(RunProduct(L"-ForFactory"), 1);
  ExpectOneEvent({1, "AlreadyRunning", "retry", "Normal", "exit=1 (AlreadyRunning)", nullptr, nullptr, nullptr,
                  nullptr, kWarning});
  EXPECT_FALSE(RecordExists());
  EXPECT_FALSE(FileExists(kResultFile));

  traceOffset_ = WineMessagesSize();
  PressButton(window, kCancelButton);
  ASSERT_EQ(product_.Wait(60000), 10);
  ASSERT_TRUE(RecordExists());
  HKEY software = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvane", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &software),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteKeyExW(software, L"Q760_FWUpdateTool", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
  ::RegCloseKey(software);
  ASSERT_FALSE(RecordExists());
  ClearProductLogs();

  traceOffset_ = WineMessagesSize();
  EXPECT_EQ(RunProduct(L"-bogus"), 2);
  ExpectOneEvent({2, "BadCommandLine", "failure", "Normal", "CommandLine arg error!", nullptr, nullptr, nullptr,
                  nullptr, kError});
  EXPECT_FALSE(RecordExists());
  EXPECT_FALSE(FileExists(kResultFile));
}

// Runs that fail the administrator check write no record and no result
// file, but their event. In Normal mode the unelevated copy asks for
// elevation; Wine's answer is the same token, so the copy it starts ends
// with 3 and reports the run; the asking copy reports nothing.
TEST_F(RecordsE2E, UnelevatedStartsWriteOnlyTheElevatedCopysEvent) {
  EXPECT_EQ(RunProductUnelevated(L"-ForFactory"), 3);
  ExpectOneEvent({3, "NotAdministrator", "failure", "Factory",
                  "[error]Current user is an administrator, but this run is not elevated. exit=3", nullptr, nullptr,
                  nullptr, nullptr, kError});
  EXPECT_FALSE(RecordExists());
  EXPECT_FALSE(FileExists(kResultFile));

  traceOffset_ = WineMessagesSize();
  EXPECT_EQ(RunProductUnelevated(L""), 3);
  ExpectOneEvent({3, "NotAdministrator", "failure", "Normal",
                  "[error]Started through the elevation prompt, but this run is still not elevated. exit=3", nullptr,
                  nullptr, nullptr, nullptr, kError});
  EXPECT_FALSE(RecordExists());
  EXPECT_FALSE(FileExists(kResultFile));
  EXPECT_TRUE(ReadSource().empty()) << "only an elevated run registers the source";
}

}  // namespace
}  // namespace q760::testkit
