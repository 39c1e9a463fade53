#include "support/service_control.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "support/handles.h"
#include "support/service_rules.h"

namespace q760 {
namespace {

class SystemClock final : public ServiceWaitClock {
 public:
  void Sleep(DWORD ms) const override { ::Sleep(ms); }
  DWORD Tick() const override { return ::GetTickCount(); }
};

// The removal's diagnostics go to standard output, never to the log: a
// service that starts the program can capture them.
void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}
void SayError(const char* format) {
  std::printf(format, static_cast<int>(::GetLastError()));
  std::fflush(stdout);
}

UniqueServiceHandle OpenManager() {
  return UniqueServiceHandle(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  DWORD needed = 0;
  return ::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                                &needed) != 0;
}

bool SendStop(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  // SERVICE_STATUS is the leading part of SERVICE_STATUS_PROCESS.
  return ::ControlService(service, SERVICE_CONTROL_STOP, reinterpret_cast<SERVICE_STATUS*>(&status)) != 0;
}

}  // namespace

const ServiceWaitClock& SystemServiceWaitClock() {
  static const SystemClock clock;
  return clock;
}

bool EnableDebugPrivilege() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
    Say("Can't lookup privilege value.\n");
    return false;
  }
  if (!::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr)) {
    Say("Can't adjust privilege value.\n");
  }
  // A token without the privilege "succeeds" with ERROR_NOT_ALL_ASSIGNED.
  return ::GetLastError() == ERROR_SUCCESS;
}

int DeleteSrc(ServiceRecord& record, const ServiceWaitClock& clock) {
  if (!GetServiceExePath(record)) return -1;
  if (!DoStopSvc(record.ServiceName.c_str(), clock) && !KillServiceProcess(record, clock)) return -1;
  if (!RemoveService(record.ServiceName.c_str())) return -1;
  return 0;
}

bool GetServiceExePath(ServiceRecord& record) {
  UniqueServiceHandle manager = OpenManager();
  if (!manager) return false;
  UniqueServiceHandle service(::OpenServiceA(manager.get(), record.ServiceName.c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return false;
  DWORD needed = 0;
  if (!::QueryServiceConfigW(service.get(), nullptr, 0, &needed) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    SayError("QueryServiceConfig failed (%d)");
    return false;
  }
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]());
  if (!buffer) return false;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
  if (!::QueryServiceConfigA(service.get(), config, needed, &needed)) {
    SayError("QueryServiceConfig failed (%d)");
    return false;
  }
  const char* path = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : "";
  // A path that does not fit is refused whole: a shortened one could
  // match another program's process.
  if (std::strlen(path) > kServiceExePathMaxBytes) return false;
  record.ExePath = path;
  return true;
}

bool DoStopSvc(const char* serviceName, const ServiceWaitClock& clock, EnumDependentsFunction enumerate) {
  const DWORD start = clock.Tick();
  UniqueServiceHandle manager = OpenManager();
  if (!manager) return false;
  UniqueServiceHandle service(
      ::OpenServiceA(manager.get(), serviceName, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS));
  if (!service) return false;
  SERVICE_STATUS_PROCESS status{};
  if (!QueryStatus(service.get(), status)) return false;
  if (status.dwCurrentState == SERVICE_STOPPED) return true;

  // Someone else already asked it to stop: poll gently until it is done.
  while (status.dwCurrentState == SERVICE_STOP_PENDING) {
    clock.Sleep(StopPendingPollMs(status.dwWaitHint));
    if (!QueryStatus(service.get(), status)) return false;
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    if (StopLimitPassed(start, clock.Tick())) return false;
  }

  StopDependents(serviceName, manager.get(), service.get(), clock, enumerate);
  if (!SendStop(service.get(), status)) return false;
  while (status.dwCurrentState != SERVICE_STOPPED) {
    clock.Sleep(StopRequestedPollMs(status.dwWaitHint, start, clock.Tick()));
    if (!QueryStatus(service.get(), status)) return false;
    if (status.dwCurrentState == SERVICE_STOPPED) break;
    if (StopLimitPassed(start, clock.Tick())) return false;
  }
  return true;
}

bool StopDependents(const char* /*serviceName*/, SC_HANDLE manager, SC_HANDLE service,
                    const ServiceWaitClock& clock, EnumDependentsFunction enumerate) {
  const DWORD start = clock.Tick();
  DWORD needed = 0;
  DWORD count = 0;
  if (enumerate(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return true;
  if (::GetLastError() != ERROR_MORE_DATA) return false;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]());
  if (!buffer) return false;
  auto* dependents = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.get());
  if (!enumerate(service, SERVICE_ACTIVE, dependents, needed, &needed, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    UniqueServiceHandle dependent(
        ::OpenServiceW(manager, dependents[i].lpServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!dependent) return false;
    SERVICE_STATUS_PROCESS status{};
    if (!SendStop(dependent.get(), status)) return false;
    while (status.dwCurrentState != SERVICE_STOPPED) {
      clock.Sleep(StopRequestedPollMs(status.dwWaitHint, start, clock.Tick()));
      if (!QueryStatus(dependent.get(), status)) return false;
      if (status.dwCurrentState == SERVICE_STOPPED) break;
      if (StopLimitPassed(start, clock.Tick())) return false;
    }
  }
  return true;
}

bool KillServiceProcess(const ServiceRecord& record, const ServiceWaitClock& clock) {
  wchar_t widePath[kServiceExePathMaxWide + 1] = {};
  const int length = static_cast<int>(record.ExePath.size());
  if (length > 0) {
    // Refused whole when it does not fit, for the same reason as above.
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, record.ExePath.data(), length, nullptr, 0);
    if (wide <= 0 || static_cast<size_t>(wide) > kServiceExePathMaxWide) return false;
    ::MultiByteToWideChar(CP_ACP, 0, record.ExePath.data(), length, widePath, wide);
  }
  UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    Say("CreateToolhelp32Snapshot (of processes)");
    return false;
  }
  const std::wstring exeName = ServiceExeFileName(widePath);
  if (exeName.empty()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (::_wcsicmp(entry.szExeFile, exeName.c_str()) != 0) continue;
    UniqueHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
    if (!process) return false;
    ::TerminateProcess(process.get(), 1);
    clock.Sleep(kServiceKillPauseMs);
    return true;
  }
  return false;
}

bool RemoveService(const char* serviceName) {
  UniqueServiceHandle manager = OpenManager();
  if (!manager) {
    SayError("OpenSCManager failed (%d)\n");
    return false;
  }
  UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName, SERVICE_ALL_ACCESS));
  if (!service) {
    SayError("OpenService failed (%d)\n");
    return false;
  }
  if (!::DeleteService(service.get())) {
    SayError("DeleteService failed (%d)\n");
    return false;
  }
  Say("Service deleted successfully\n");
  return true;
}

}  // namespace q760
