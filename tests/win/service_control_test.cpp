#include "support/service_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/handles.h"
#include "support/run_mode.h"
#include "support/service_rules.h"
#include "testkit/companion_service_control.h"
#include "testkit/process_runner.h"
#include "testkit/standins/companion_service/service_settings.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

using testkit::CompanionService;
namespace companion = testkit::companion;

const std::string kServiceName = "CorvaneFirmwareUpdaterService";

constexpr DWORD kClockStart = 0xFFFFC000u;  // the limit must hold across the tick wrap

// Follows the removal's waits in made-up time: each sleep is recorded and
// moves the clock on, and costs only a fraction of it for real (a twentieth
// by default), so the stand-in service (which runs in real time) still gets
// on with stopping. Cases where the service must stop within the limit use
// a larger fraction, so a loaded machine still leaves it the time.
constexpr DWORD kStopsInTime = 4;

class RecordingClock final : public ServiceWaitClock {
 public:
  explicit RecordingClock(DWORD realDivisor = 20) : realDivisor_(realDivisor) {}
  void Sleep(DWORD ms) const override {
    sleeps.push_back(ms);
    now += ms;
    ::Sleep(ms / realDivisor_);
  }
  DWORD Tick() const override { return now; }
  mutable std::vector<DWORD> sleeps;
  mutable DWORD now = kClockStart;

 private:
  DWORD realDivisor_;
};

size_t CountLines(const std::string& wanted) {
  const auto lines = CompanionService::Journal();
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), wanted));
}

std::string Line(const char* event) { return kServiceName + ": " + event; }

bool ProcessAlive(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  const bool alive = ::WaitForSingleObject(process, 5000) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

// Installs the stand-in under the real name with the given stop behaviour
// and starts it.
void InstallRunning(unsigned stopMode, DWORD waitHint = 2000, DWORD slowStopMs = companion::kNeverStops,
                    const std::wstring& binaryPath = CompanionService::BuiltExe()) {
  ASSERT_TRUE(CompanionService::Install(binaryPath));
  CompanionService::SetDword(companion::kStopMode, stopMode);
  CompanionService::SetDword(companion::kStopWaitHint, waitHint);
  CompanionService::SetDword(companion::kSlowStopMs, slowStopMs);
  ASSERT_TRUE(CompanionService::Start());
}

int RemoveWithOutput(const ServiceWaitClock& clock, std::string& output) {
  ServiceRecord record;
  record.ServiceName = kServiceName;
  testing::internal::CaptureStdout();
  const int result = DeleteSrc(record, clock);
  output = testing::internal::GetCapturedStdout();
  return result;
}

TEST(CompanionServiceRemoval, StoppedOrRunningServiceIsStoppedAndDeleted) {
  // Installed but never started: no stop request at all.
  ASSERT_TRUE(CompanionService::Install(CompanionService::BuiltExe()));
  RecordingClock clock;
  std::string output;
  EXPECT_EQ(RemoveWithOutput(clock, output), 0);
  EXPECT_EQ(output, "Service deleted successfully\n");
  EXPECT_FALSE(CompanionService::Installed());
  EXPECT_TRUE(CompanionService::Journal().empty());

  // Running and willing: one stop request, then deleted.
  InstallRunning(companion::kStopAtOnce);
  const DWORD pid = CompanionService::ProcessId();
  EXPECT_EQ(RemoveWithOutput(clock, output), 0);
  EXPECT_EQ(output, "Service deleted successfully\n");
  EXPECT_EQ(CountLines(Line("control 1")), 1u);
  EXPECT_EQ(CountLines(Line("stopped")), 1u);
  EXPECT_FALSE(CompanionService::Installed());
  EXPECT_FALSE(ProcessAlive(pid));
}

TEST(CompanionServiceRemoval, NotInstalledIsLeftAtThat) {
  RecordingClock clock;
  std::string output;
  EXPECT_EQ(RemoveWithOutput(clock, output), -1);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(CompanionServiceRemoval, AlreadyStoppingIsPolledByATenthOfItsHint) {
  const struct { DWORD hint, poll; } cases[] = {{2000, 1000}, {50000, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    InstallRunning(companion::kStopSlowly, c.hint);
    ASSERT_TRUE(CompanionService::RequestStop());  // someone else asked first
    RecordingClock clock;
    EXPECT_FALSE(DoStopSvc(kServiceName.c_str(), clock));
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_TRUE(std::all_of(clock.sleeps.begin(), clock.sleeps.end(), [&](DWORD ms) { return ms == c.poll; }));
    // Given up at the first poll past 30 s, not earlier.
    const DWORD total = clock.now - kClockStart;
    EXPECT_GT(total, 30000u);
    EXPECT_LE(total, 30000u + c.poll);
    EXPECT_EQ(CountLines(Line("control 1")), 1u);  // no second request
    // The manager keeps it pending; removal kills it instead.
    std::string output;
    EXPECT_EQ(RemoveWithOutput(clock, output), 0);
    EXPECT_FALSE(CompanionService::Installed());
  }

  // One that finishes while being polled.
  InstallRunning(companion::kStopSlowly, 2000, 400);
  ASSERT_TRUE(CompanionService::RequestStop());
  RecordingClock clock(kStopsInTime);
  EXPECT_TRUE(DoStopSvc(kServiceName.c_str(), clock));
  EXPECT_EQ(CompanionService::State(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(std::all_of(clock.sleeps.begin(), clock.sleeps.end(), [](DWORD ms) { return ms == 1000; }));
  ASSERT_TRUE(RemoveService(kServiceName.c_str()));
}

// After its own request it waits as long as the service asks, but no hint
// (minutes, or INFINITE) holds the exit past the limit.
TEST(CompanionServiceRemoval, AfterItsOwnRequestItWaitsTheHintUpToTheLimit) {
  const DWORD hints[] = {2000, 50000, INFINITE};
  for (DWORD hint : hints) {
    SCOPED_TRACE(hint);
    InstallRunning(companion::kStopSlowly, hint);
    RecordingClock clock;
    EXPECT_FALSE(DoStopSvc(kServiceName.c_str(), clock));
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_TRUE(std::all_of(clock.sleeps.begin(), clock.sleeps.end() - 1, [&](DWORD ms) { return ms == hint; }));
    EXPECT_EQ(clock.now - kClockStart, 30001u);  // the last sleep ends just past the limit
    EXPECT_EQ(CountLines(Line("control 1")), 1u);
    ASSERT_TRUE(CompanionService::Installed());
  }

  // Slow but finishing within the limit.
  InstallRunning(companion::kStopSlowly, 2000, 400);
  RecordingClock clock(kStopsInTime);
  EXPECT_TRUE(DoStopSvc(kServiceName.c_str(), clock));
}

TEST(CompanionServiceRemoval, RefusingServiceIsKilledThenDeleted) {
  InstallRunning(companion::kRefuseStop);
  const DWORD pid = CompanionService::ProcessId();
  RecordingClock clock;
  std::string output;
  EXPECT_EQ(RemoveWithOutput(clock, output), 0);
  EXPECT_EQ(clock.sleeps, std::vector<DWORD>{1000});  // the pause after the kill
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_FALSE(CompanionService::Installed());
  EXPECT_EQ(output, "Service deleted successfully\n");
}

// The one real wait: a service that stays pending is given the full 30 s,
// then ended and deleted.
TEST(CompanionServiceRemovalRealTime, NeverStoppingServiceIsKilledAfterTheLimit) {
  InstallRunning(companion::kStopSlowly, 2000);
  const DWORD pid = CompanionService::ProcessId();
  const DWORD start = ::GetTickCount();
  ServiceRecord record;
  record.ServiceName = kServiceName;
  EXPECT_EQ(DeleteSrc(record), 0);
  EXPECT_GE(::GetTickCount() - start, 30000u);
  EXPECT_FALSE(ProcessAlive(pid));
  EXPECT_FALSE(CompanionService::Installed());
}

// Windows asks for a service path with a space to be quoted; with arguments
// the name is not the text after the last backslash either. The process must
// be found all the same.
TEST(CompanionServiceRemoval, QuotedPathOrArgumentsStillFindTheProcess) {
  const std::wstring folder = L"C:\\Program Files\\Corvane";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring exe = folder + L"\\CorvaneFWupdateService.exe";
  ASSERT_TRUE(::CopyFileW(CompanionService::BuiltExe().c_str(), exe.c_str(), FALSE));
  const std::wstring forms[] = {L"\"" + exe + L"\"", L"\"" + exe + L"\" -run", exe + L" -run"};
  for (const std::wstring& configured : forms) {
    SCOPED_TRACE(std::string(configured.begin(), configured.end()));
    InstallRunning(companion::kRefuseStop, 0, 0, configured);
    const DWORD pid = CompanionService::ProcessId();
    ASSERT_NE(pid, 0u);
    RecordingClock clock;
    std::string output;
    EXPECT_EQ(RemoveWithOutput(clock, output), 0);
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_FALSE(CompanionService::Installed());
  }
}

TEST(CompanionServiceRemoval, PathsThatDoNotFitAreRefusedWhole) {
  ServiceRecord record;
  record.ServiceName = kServiceName;
  // 260 characters: one more than the wide copy holds. The stand-in runs
  // under that file name, so a cut path would not be the reason for a miss.
  InstallRunning(companion::kRefuseStop);
  const DWORD pid = CompanionService::ProcessId();
  record.ExePath =
      std::string(260 - std::string("\\CorvaneFWupdateService.exe").size(), 'x') + "\\CorvaneFWupdateService.exe";
  ASSERT_EQ(record.ExePath.size(), 260u);
  RecordingClock clock;
  EXPECT_FALSE(KillServiceProcess(record, clock));
  EXPECT_TRUE(ProcessAlive(pid));
  record.ExePath.erase(0, 1);  // 259 fits
  EXPECT_TRUE(KillServiceProcess(record, clock));
  EXPECT_FALSE(ProcessAlive(pid));
  ASSERT_TRUE(RemoveService(kServiceName.c_str()));

  // 520 bytes configured: more than the record holds.
  const std::string tooLong = "C:\\" + std::string(520 - 3 - 27, 'y') + "\\CorvaneFWupdateService.exe";
  ASSERT_EQ(tooLong.size(), 520u);
  ASSERT_TRUE(CompanionService::Install(std::wstring(tooLong.begin(), tooLong.end())));
  EXPECT_FALSE(GetServiceExePath(record));
  ASSERT_TRUE(RemoveService(kServiceName.c_str()));
  const std::string fits = tooLong.substr(1);
  ASSERT_TRUE(CompanionService::Install(std::wstring(fits.begin(), fits.end())));
  EXPECT_TRUE(GetServiceExePath(record));
  EXPECT_EQ(record.ExePath, fits);
}

TEST(CompanionServiceRemoval, OutsideServiceModeNothingIsAsked) {
  InstallRunning(companion::kStopAtOnce);
  ProcessRunMode() = RunMode::Normal;
  StopAndDeleteService(kServiceName.c_str());
  EXPECT_EQ(CompanionService::State(), static_cast<DWORD>(SERVICE_RUNNING));
  for (const auto& line : CompanionService::Journal()) EXPECT_EQ(line.find("control"), std::string::npos) << line;

  ProcessRunMode() = RunMode::Service;
  StopAndDeleteService(kServiceName.c_str());
  ProcessRunMode() = RunMode::Normal;
  EXPECT_FALSE(CompanionService::Installed());
  EXPECT_EQ(CountLines(Line("control 1")), 1u);
}

// Wine's manager lists no dependents (its enumeration is a stub), so the
// list comes from here, laid out as Windows lays it out; opening, stopping
// and waiting for the dependent are real.
constexpr const wchar_t* kDependent = L"CorvaneDependentStandin";
int g_enumerations = 0;

BOOL WINAPI ListOneDependent(SC_HANDLE, DWORD state, LPENUM_SERVICE_STATUSW buffer, DWORD size, LPDWORD needed,
                             LPDWORD count) {
  ++g_enumerations;
  const size_t nameBytes = (std::wcslen(kDependent) + 1) * sizeof(wchar_t);
  *needed = static_cast<DWORD>(sizeof(ENUM_SERVICE_STATUSW) + nameBytes);
  *count = 0;
  if (state != SERVICE_ACTIVE || buffer == nullptr || size < *needed) {
    ::SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  auto* name = reinterpret_cast<wchar_t*>(buffer + 1);
  std::memcpy(name, kDependent, nameBytes);
  buffer->lpServiceName = name;
  buffer->lpDisplayName = name;
  buffer->ServiceStatus.dwCurrentState = SERVICE_RUNNING;
  *count = 1;
  return TRUE;
}

TEST(CompanionServiceRemoval, RunningDependentIsStopped) {
  InstallRunning(companion::kStopAtOnce);
  ASSERT_TRUE(CompanionService::Install(CompanionService::BuiltExe(), kDependent, {CompanionService::kName}));
  CompanionService::SetDword(companion::kStopMode, companion::kStopSlowly, kDependent);
  CompanionService::SetDword(companion::kStopWaitHint, 2000, kDependent);
  CompanionService::SetDword(companion::kSlowStopMs, 300, kDependent);
  ASSERT_TRUE(CompanionService::Start(kDependent));

  UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  UniqueServiceHandle service(::OpenServiceA(manager.get(), kServiceName.c_str(), SERVICE_ENUMERATE_DEPENDENTS));
  ASSERT_TRUE(service);
  RecordingClock clock(kStopsInTime);
  EXPECT_TRUE(StopDependents(kServiceName.c_str(), manager.get(), service.get(), clock, ListOneDependent));
  EXPECT_EQ(g_enumerations, 2);
  EXPECT_EQ(CompanionService::State(kDependent), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(CompanionService::State(), static_cast<DWORD>(SERVICE_RUNNING));  // only the dependent
  EXPECT_TRUE(std::all_of(clock.sleeps.begin(), clock.sleeps.end(), [](DWORD ms) { return ms == 2000; }));

  // Stopping the service itself: the dependent is stopped before the
  // service is asked.
  ASSERT_TRUE(CompanionService::Start(kDependent));
  EXPECT_TRUE(DoStopSvc(kServiceName.c_str(), clock, ListOneDependent));
  EXPECT_EQ(CompanionService::State(), static_cast<DWORD>(SERVICE_STOPPED));
  const auto journal = CompanionService::Journal();
  const auto dependentStopped =
      std::find(journal.rbegin(), journal.rend(), std::string("CorvaneDependentStandin: stopped"));
  const auto serviceAsked = std::find(journal.begin(), journal.end(), Line("control 1"));
  ASSERT_NE(dependentStopped, journal.rend());
  ASSERT_NE(serviceAsked, journal.end());
  EXPECT_LT(dependentStopped.base() - 1, serviceAsked);

  // One that never stops: given up after 30 s of this call's own time.
  CompanionService::SetDword(companion::kSlowStopMs, companion::kNeverStops, kDependent);
  ASSERT_TRUE(CompanionService::Start(kDependent));
  RecordingClock slow;
  EXPECT_FALSE(StopDependents(kServiceName.c_str(), manager.get(), service.get(), slow, ListOneDependent));
  EXPECT_GT(slow.now - kClockStart, 30000u);
  CompanionService::Uninstall(kDependent);
}

TEST(CompanionServiceExecutable, InUseAtFirstIsDeletedOnTheRetry) {
  ::CreateDirectoryW(L"C:\\q760_exittest", nullptr);
  // The log makes its own folder: one found there already is used only when
  // Administrators or SYSTEM own it, and Wine reports every folder as the user's.
  AppLog::Instance().SetPath("C:\\q760_exittest\\log\\app.log");
  AppLog::Instance().Enable(true);
  const std::wstring exe = L"C:\\q760_exittest\\CorvaneFWupdateService.exe";
  const std::wstring program = L"C:\\q760_exittest\\Q760_FWUpdateTool.exe";

  // Free at once: one attempt.
  ASSERT_TRUE(::CopyFileW(CompanionService::BuiltExe().c_str(), exe.c_str(), FALSE));
  ::SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_READONLY);
  DeleteServiceExecutableBeside(program);
  EXPECT_FALSE(testkit::FileExists(exe));

  // Held without delete sharing, released 300 ms later: the second attempt.
  ASSERT_TRUE(::CopyFileW(CompanionService::BuiltExe().c_str(), exe.c_str(), FALSE));
  HANDLE held = ::CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE releaser = ::CreateThread(
      nullptr, 0,
      [](LPVOID h) -> DWORD {
        ::Sleep(300);
        ::CloseHandle(static_cast<HANDLE>(h));
        return 0;
      },
      held, 0, nullptr);
  DeleteServiceExecutableBeside(program);
  ::WaitForSingleObject(releaser, 5000);
  ::CloseHandle(releaser);
  EXPECT_FALSE(testkit::FileExists(exe));
  AppLog::Instance().Enable(false);

  const std::vector<std::string> expected = {
      "pAppFullName=C:\\q760_exittest\\CorvaneFWupdateService.exe",
      "pAppFullName=C:\\q760_exittest\\CorvaneFWupdateService.exe",
      "Try another delete-C:\\q760_exittest\\CorvaneFWupdateService.exe",
  };
  auto lines = testkit::ReadLogMessages(L"C:\\q760_exittest\\log\\app.log");
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) {
                               return l.rfind("pAppFullName", 0) != 0 && l.rfind("Try another", 0) != 0;
                             }),
              lines.end());
  EXPECT_EQ(lines, expected);
}

// The interpreter started on a Service-mode exit must delete the program's
// file even when the program takes longer to end than the first wait: a
// running image cannot be deleted (Wine refuses it too). The "program" here
// is a copy of the interpreter that runs about 5 s.
TEST(ProgramFileRemoval, DeletedOnceTheProgramHasEnded) {
  const std::wstring folder = L"C:\\Program Files\\Corvane Self";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring program = folder + L"\\Q760_FWUpdateTool.exe";
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring interpreter = std::wstring(system) + L"\\cmd.exe";
  ASSERT_TRUE(::CopyFileW(interpreter.c_str(), program.c_str(), FALSE));
  testkit::ChildProcess running;
  ASSERT_TRUE(running.Start(program, L"/c ping -n 6 127.0.0.1 >nul"));

  testkit::ChildProcess remover;
  ASSERT_TRUE(remover.Start(interpreter, SelfDeleteParameters(L"\"" + program + L"\"", system)));
  ::Sleep(3000);  // past the first attempt
  EXPECT_TRUE(running.Running());
  EXPECT_TRUE(testkit::FileExists(program));
  EXPECT_NE(running.Wait(30000), -1);
  // Gone at the next attempt, and the interpreter leaves then.
  EXPECT_NE(remover.Wait(10000), -1);
  EXPECT_FALSE(testkit::FileExists(program));
}

// Wine's administrator token always holds the privilege; a token without it
// cannot be made here.
TEST(CompanionServiceRemoval, DebugPrivilegeIsEnabled) { EXPECT_TRUE(EnableDebugPrivilege()); }

}  // namespace
}  // namespace q760
