// -Check against the real program: what it answers for each kind of machine,
// and that it changed nothing on the way (the module heard only queries, no
// driver installer or flash tool ran, its work folder is gone, the journal
// and the last update's values stand), read back as fleet software reads
// it: the exit code, the status record, the check's own result file and the
// event (from Wine's trace of ReportEventW, as in the records' scenarios).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/standins/standin_settings.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "testkit/user_security.h"

namespace q760::testkit {
namespace {

using ::testing::HasSubstr;

constexpr const wchar_t* kRecordKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool";
constexpr const wchar_t* kJournalKey = L"SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal";
constexpr const wchar_t* kCheckFile = L"C:\\CorvaneLog\\Q760_FWUpdateTool.check.json";
constexpr const wchar_t* kResultFile = L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json";
constexpr const wchar_t* kInstallerJournal = L"C:\\driver_installer_journal.txt";
const std::wstring kToolRecord = L"C:\\check_tool_command_line.txt";
constexpr const char* kCarried = "81.20.0104.00";  // the stand-in container's
constexpr const char* kModule = "81.20.0103.05";   // the simulated module's
constexpr const char* kEarlierModule = "81.20.0100.00";
constexpr const char* kModeLine = "CommandLine arg is -Check ,The tool is for Check !";

// The commands a check may send: the probe and the identity queries.
const std::set<std::string> kQueries = {"AT", "AT+GMM", "AT+CGSN?", "ATi8?", "ATi8", "AT+gtpkgver"};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The status record's values in the 64-bit view: numbers as decimal text.
std::map<std::wstring, std::wstring> ReadRecord() {
  std::map<std::wstring, std::wstring> values;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return values;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256, type = 0;
    BYTE data[2048];
    DWORD size = sizeof data;
    if (::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    values[name] = type == REG_DWORD ? std::to_wstring(*reinterpret_cast<DWORD*>(data))
                                     : std::wstring(reinterpret_cast<wchar_t*>(data), size / sizeof(wchar_t)).c_str();
  }
  ::RegCloseKey(key);
  return values;
}

void SetValue(const wchar_t* path, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                              nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

// As an earlier update (cut off with 17) leaves the record.
void PlantEarlierUpdate() {
  SetValue(kRecordKey, L"LastAttemptTime", L"2026-12-01T08:00:00Z");
  SetValue(kRecordKey, L"LastAttemptMode", L"Factory");
  SetValue(kRecordKey, L"LastAttemptVersion", Wide(kCarried));
  SetValue(kRecordKey, L"ModuleVersion", Wide(kEarlierModule));
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  const DWORD seventeen = 17;
  ::RegSetValueExW(key, L"LastAttemptStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seventeen),
                   sizeof seventeen);
  ::RegCloseKey(key);
}

std::string JournalText() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return "";
  wchar_t text[2048] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  const LONG status = ::RegQueryValueExW(key, L"Entry", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "";
  const std::wstring wide(text);
  return std::string(wide.begin(), wide.end());
}

// The carried container's SHA-256 as the build's manifest beside the
// program lists it (the journal's entries name the container by it).
std::string CarriedContainerSha256() {
  std::wstring manifest = ProductExe();
  manifest.replace(manifest.size() - 4, 4, L".manifest.json");
  const std::string text = ReadFileBytes(manifest);
  std::smatch match;
  const std::regex entry(R"re(\{"name": "DownLoadsw.fls", [^}]*"sha256": "([0-9a-f]{64})"\})re");
  return std::regex_search(text, match, entry) ? match[1].str() : "";
}

// Every command the module heard, split at its terminators.
std::vector<std::string> CommandsHeard(const std::string& received) {
  std::vector<std::string> commands;
  std::string current;
  for (char c : received) {
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!current.empty()) commands.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) commands.push_back(current);
  return commands;
}

struct TracedEvent {
  unsigned type = 0;
  unsigned id = 0;
};

// Wine's messages of this test program and the processes it started
// (Q760_WINE_STDERR, WINEDEBUG=+eventlog).
std::string WineMessages() {
  char path[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("Q760_WINE_STDERR", path, MAX_PATH) == 0) return "";
  return ReadFileBytes(FromUnixPath(path));
}

// The events ReportEventW traced from `offset` in Wine's messages on.
std::vector<TracedEvent> TracedEvents(size_t offset) {
  const std::string messages = WineMessages();
  std::istringstream lines(offset < messages.size() ? messages.substr(offset) : "");
  const std::regex call(R"(fixme:advapi:ReportEventW \([0-9A-Fa-f]+,0x([0-9a-fA-F]+),0x[0-9a-fA-F]+,0x([0-9a-fA-F]+),)");
  std::vector<TracedEvent> events;
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, call)) {
      events.push_back({static_cast<unsigned>(std::stoul(match[1], nullptr, 16)),
                        static_cast<unsigned>(std::stoul(match[2], nullptr, 16))});
    }
  }
  return events;
}

struct Expected {
  int exitCode;
  const char* exitName;
  const char* outcome;
  const char* exitLine;
  const char* moduleRead;  // the version the check read; nullptr: none
  unsigned eventType;      // 4 information, 2 warning, 1 error
};

constexpr unsigned kInformation = 4, kWarning = 2, kError = 1;

class CheckE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    NoCrashDebugger();
    ClearProductLogs();
    PlantEarlierUpdate();
    // Where the flash tool stand-in would write its command line, were it
    // ever started.
    standin::SetSetting(L"Q760_DOWNLOAD_TOOL_RECORD", kToolRecord.c_str());
    traceOffset_ = WineMessages().size();
  }

  // One check with the log on; then everything a check must leave as it
  // found it, and what it reports.
  void CheckAnswers(const Expected& e, SimModule* module) {
    const int code = RunProduct(L"-Check -log", 60000);
    ASSERT_EQ(code, e.exitCode) << "(-1: it did not end within 60 s)";

    const auto lines = ReadLogMessages(AppLogPath());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], kModeLine);
    EXPECT_EQ(lines.back(), e.exitLine) << "the exit line is the log's last";

    if (module != nullptr) {
      for (const std::string& command : CommandsHeard(module->Received())) {
        EXPECT_TRUE(kQueries.count(command)) << "the module heard \"" << command << "\"\n" << module->Trace();
      }
      EXPECT_EQ(module->Mode(), "normal");
    }
    EXPECT_FALSE(FileExists(kInstallerJournal)) << ReadFileBytes(kInstallerJournal);
    EXPECT_FALSE(FileExists(kToolRecord)) << "the flash tool was started";
    const std::wstring work = ProductWorkFolder();
    for (const std::wstring& name : NamesInFolder(work.substr(0, work.rfind(L'\\')))) {
      EXPECT_NE(name.rfind(L"vmrDrivertemp-", 0), 0u) << "the check's work folder is left behind";
    }

    const auto record = ReadRecord();
    EXPECT_EQ(record.at(L"LastCheckResult"), Wide(e.exitName));
    EXPECT_EQ(record.at(L"ModuleVersion"), Wide(e.moduleRead ? e.moduleRead : kEarlierModule));
    EXPECT_EQ(record.at(L"ProgramVersion"), L"1.0.0.11");
    EXPECT_TRUE(std::regex_match(record.at(L"LastCheckTime"), std::wregex(LR"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // The last update's values stand.
    EXPECT_EQ(record.at(L"LastAttemptStatus"), L"17");
    EXPECT_EQ(record.at(L"LastAttemptTime"), L"2026-12-01T08:00:00Z");
    EXPECT_EQ(record.at(L"LastAttemptMode"), L"Factory");

    const std::string bytes = ReadFileBytes(kCheckFile);
    const nlohmann::json result = nlohmann::json::parse(bytes, nullptr, false);
    ASSERT_TRUE(result.is_object()) << bytes;
    EXPECT_EQ(result["mode"], "Check");
    EXPECT_EQ(result["exitCode"], e.exitCode);
    EXPECT_EQ(result["exitName"], e.exitName);
    EXPECT_EQ(result["outcome"], e.outcome);
    EXPECT_EQ(result["message"], e.exitLine);
    EXPECT_EQ(result["moduleVersionBefore"], e.moduleRead ? nlohmann::json(e.moduleRead) : nlohmann::json(nullptr));
    EXPECT_EQ(result["moduleVersionAfter"], nullptr);
    EXPECT_EQ(result["ended"], std::string(record.at(L"LastCheckTime").begin(), record.at(L"LastCheckTime").end()));
    EXPECT_FALSE(FileExists(kResultFile)) << "a check leaves the update's result file alone";

    const auto events = TracedEvents(traceOffset_);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 100u + e.exitCode);
    EXPECT_EQ(events[0].type, e.eventType);
  }

  size_t traceOffset_ = 0;
};

TEST_F(CheckE2E, AnOlderModuleGetsUpdateAvailable) {
  SimModule& module = AttachModule("");
  CheckAnswers({22, "UpdateAvailable", "success", "The fls is newer than the fw in device! Update available,exit=22 .",
                kModule, kInformation},
               &module);
  EXPECT_THAT(ReadFileBytes(kCheckFile), HasSubstr("\"carriedVersion\": \"81.20.0104.00\""));
  EXPECT_THAT(ReadFileBytes(kCheckFile), HasSubstr("\"imei\": \"864209040000017\""));
}

TEST_F(CheckE2E, AModuleOnTheCarriedVersionGetsNoUpdateNeeded) {
  SimModule& module = AttachModule("set version 81.20.0104.00\n");
  CheckAnswers({7, "NoUpdateNeeded", "success", "The fls is not newer than the fw in device! No need update,exit=7 .",
                kCarried, kInformation},
               &module);
}

TEST_F(CheckE2E, NoModuleGetsFour) {
  CheckAnswers({4, "NoValidDevice", "failure", "No device connected.exit=4", nullptr, kError}, nullptr);
}

// The journal's entry for this container, with attempts left: an unattended
// run would finish the update, so the check says so (23) and leaves the
// entry as it is.
TEST_F(CheckE2E, AModuleInDownloadModeWithThisContainersEntryGetsInterruptedUpdate) {
  AttachModuleInDownloadMode("set reset-silence never\n");
  const std::string sha = CarriedContainerSha256();
  ASSERT_EQ(sha.size(), 64u);
  const std::string entry = "Q760 interrupted update 1\nattempt=1\ntime=2026-12-01T08:00:00Z\nmode=Factory\n"
                            "imei=864209040000017\nbefore=81.20.0103.05\ncarried=81.20.0104.00\nsha256=" +
                            sha + "\nend";
  SetValue(kJournalKey, L"Entry", Wide(entry));
  CheckAnswers({23, "InterruptedUpdate", "retry",
                "Interrupted update in the journal can be finished by an unattended run,exit=23 .", nullptr, kWarning},
               nullptr);
  EXPECT_EQ(JournalText(), entry);
}

TEST_F(CheckE2E, AModuleInDownloadModeWithoutAnEntryGetsFour) {
  AttachModuleInDownloadMode("set reset-silence never\n");
  CheckAnswers({4, "NoValidDevice", "failure", "No device connected.exit=4", nullptr, kError}, nullptr);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "A module in download mode was seen; it is flashed again only in Normal mode, run by hand.");
  EXPECT_EQ(JournalText(), "");
}

// Without an elevated token nobody is there to answer a prompt: 3, and no
// second copy asked for. With a second mode option: a bad command line.
TEST_F(CheckE2E, UnelevatedIsThreeAndWithAnotherModeOptionTwo) {
  AttachSimpleModule();
  EXPECT_EQ(RunProductUnelevated(L"-Check -log"), 3);
  EXPECT_EQ(ReadRecord().count(L"LastCheckResult"), 0u);
  EXPECT_EQ(RunProduct(L"-Check -ForFactory"), 2);
  EXPECT_EQ(RunProduct(L"-log -Check -ForFactory"), 2);
  EXPECT_EQ(RunProduct(L"-ForFactory -Check"), 2);
  EXPECT_EQ(ReadRecord().count(L"LastCheckResult"), 0u);
  EXPECT_EQ(ReadRecord().at(L"LastAttemptStatus"), L"17");
}

// A check changes nothing an earlier run left: a leftover flash tool in the
// work folder runs on, the old work folder keeps its files (the check works
// in a folder of its own), and a journal key of another party stays as it
// is, its entry counted as none and the line saying so.
TEST_F(CheckE2E, LeavesWhatAnEarlierRunLeftAsItIs) {
  SimModule& module = AttachModule("");
  auto leftover = StartIdleProcessNamed(L"DownloadTool.exe", ProductWorkFolder());
  ASSERT_TRUE(leftover);
  const std::wstring oldFile = ProductWorkFolder() + L"\\DownLoadsw.fls";
  ASSERT_TRUE(WriteFileBytes(oldFile, "left by an earlier run"));
  SetValue(kJournalKey, L"Entry", L"forged");
  UserOwnedSecurity user(L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;BU)");
  ASSERT_TRUE(user.Valid());
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJournalKey, 0, WRITE_OWNER | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  ASSERT_EQ(::RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION, user.Attributes()->lpSecurityDescriptor),
            ERROR_SUCCESS);
  ::RegCloseKey(key);

  CheckAnswers({22, "UpdateAvailable", "success", "The fls is newer than the fw in device! Update available,exit=22 .",
                kModule, kInformation},
               &module);
  EXPECT_TRUE(leftover->Running()) << "the check ended a process";
  EXPECT_EQ(ReadFileBytes(oldFile), "left by an earlier run");
  EXPECT_EQ(JournalText(), "forged");
  const auto lines = ReadLogMessages(AppLogPath());
  EXPECT_THAT(lines, ::testing::Contains("The key HKLM\\SOFTWARE\\Corvane\\Q760_FWUpdateTool\\Journal is owned by "
                                         "another account; it was left as it is, and no journal entry of it is used"));
}

}  // namespace
}  // namespace q760::testkit
