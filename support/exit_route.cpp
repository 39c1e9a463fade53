#include "support/exit_route.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "support/app_log.h"
#include "support/run_mode.h"
#include "support/service_control.h"
#include "support/service_rules.h"
#include "trust/child_start.h"
#include "support/waits.h"

namespace q760 {
namespace {

constexpr const wchar_t* kCompanionServiceExe = L"CorvaneFWupdateService.exe";

// Written by the run's threads, read by whichever thread ends the run.
std::atomic<bool> g_keepCompanion{false};

// This program's full path; empty when it cannot be had in full (a cut path
// would name another file, and the files named here get deleted).
std::wstring OwnPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return L"";
  path.resize(length);
  return path;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return L"";
  return std::wstring(folder, length);
}

// The file of a running program cannot be deleted; a hidden command
// interpreter deletes it once this process has ended. The interpreter and
// its helper are the system's own, by full path, started in the system
// folder: this program is often started from a downloads folder, where a
// "cmd.exe" or "ping.exe" of someone else's could lie.
void ScheduleOwnDeletion(const std::wstring& ownPath) {
  if (InterpreterWouldExpand(ownPath)) {
    APPLOG("Program path %ws holds a %% sign the command interpreter would expand; it is not deleted.",
           ownPath.c_str());
    return;
  }
  const std::wstring system = SystemFolder();
  if (system.empty()) return;
  const std::wstring interpreter = system + L"\\cmd.exe";
  ::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  ::SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, ownPath.c_str(), nullptr);
  const std::wstring parameters = SelfDeleteParameters(L"\"" + ownPath + L"\"", system);
  APPLOG("szCommandLine=%ws", parameters.c_str());
  // Started directly, never through the shell (trust/child_start.h), with
  // the system's environment. Its TEMP stays the system's: the work folder
  // is gone by now. The start is complete when the call returns, before this
  // process ends right after.
  ChildStart start;
  start.application = interpreter;
  start.commandLine = L"\"" + interpreter + L"\" " + parameters;
  start.currentFolder = system;
  const StartedChild started = StartChild(start);
  if (!started.Started()) {
    APPLOG("The command interpreter could not be started, error=%u; the program file stays.",
           static_cast<unsigned>(started.error));
  }
}

}  // namespace

void DeleteServiceExecutableBeside(const std::wstring& programPath) {
  const size_t slash = programPath.rfind(L'\\');
  if (slash == std::wstring::npos) return;
  const std::wstring exe = programPath.substr(0, slash + 1) + kCompanionServiceExe;
  APPLOG("pAppFullName=%ws", exe.c_str());
  ::SetFileAttributesW(exe.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (::DeleteFileW(exe.c_str())) return;
  // The service's process may still be on its way out, its image in use.
  APPLOG("Try another delete-%ws", exe.c_str());
  ::Sleep(kServiceExeDeleteRetryMs);
  ::DeleteFileW(exe.c_str());
}

void KeepCompanionForUnfinishedUpdate(bool keep) { g_keepCompanion = keep; }

void StopAndDeleteService(const char* serviceName) {
  if (ProcessRunMode() != RunMode::Service || g_keepCompanion) return;
  if (!EnableDebugPrivilege()) return;
  ServiceRecord record;
  record.ServiceName = serviceName;
  DeleteSrc(record);
}

void ExitWithCode(int code) {
  if (ProcessRunMode() == RunMode::Service && g_keepCompanion) {
    APPLOG("The interrupted update stays in the journal: the companion service and the program are kept for the "
           "service's next start");
  } else if (ProcessRunMode() == RunMode::Service) {
    const std::wstring ownPath = OwnPath();
    if (!ownPath.empty()) {
      DeleteServiceExecutableBeside(ownPath);
      ScheduleOwnDeletion(ownPath);
    }
  }
  std::exit(code);
}

}  // namespace q760
