#include "testkit/companion_service_control.h"

#include "support/handles.h"
#include "testkit/standins/companion_service/service_settings.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

std::wstring SettingsKey(const std::wstring& name) {
  return std::wstring(companion::kSettingsRoot) + L"\\" + name;
}

UniqueServiceHandle OpenManager() {
  return UniqueServiceHandle(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

UniqueServiceHandle OpenByName(SC_HANDLE manager, const std::wstring& name, DWORD access) {
  return UniqueServiceHandle(::OpenServiceW(manager, name.c_str(), access));
}

bool QueryProcessStatus(const std::wstring& name, SERVICE_STATUS_PROCESS& status) {
  UniqueServiceHandle manager = OpenManager();
  if (!manager) return false;
  UniqueServiceHandle service = OpenByName(manager.get(), name, SERVICE_QUERY_STATUS);
  DWORD needed = 0;
  return service && ::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                           sizeof(status), &needed);
}

}  // namespace

std::wstring CompanionService::BuiltExe() { return FromUnixPath(Q760_COMPANION_SERVICE_EXE); }

void CompanionService::Uninstall(const std::wstring& name) {
  {
    UniqueServiceHandle manager = OpenManager();
    if (!manager) return;
    UniqueServiceHandle service = OpenByName(manager.get(), name, SERVICE_ALL_ACCESS);
    if (!service) return;
    if (const DWORD pid = ProcessId(name)) {
      UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
      if (process) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 5000);
      }
    }
    ::DeleteService(service.get());
  }
  RemovedWithin(10000, name);
}

bool CompanionService::RemovedWithin(DWORD timeoutMs, const std::wstring& name) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (Installed(name)) {
    if (::GetTickCount64() >= end) return false;
    ::Sleep(50);
  }
  return true;
}

bool CompanionService::Install(const std::wstring& binaryPath, const std::wstring& name,
                               const std::vector<std::wstring>& dependsOn) {
  Uninstall(name);
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, SettingsKey(name).c_str());
  ::DeleteFileW(companion::kJournalFile);
  ::DeleteFileW(companion::kTraceFile);
  std::wstring dependencies;  // double-null-terminated list
  for (const auto& d : dependsOn) dependencies += d + L'\0';
  dependencies += L'\0';
  UniqueServiceHandle manager = OpenManager();
  if (!manager) return false;
  UniqueServiceHandle service(::CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                               binaryPath.c_str(), nullptr, nullptr,
                                               dependsOn.empty() ? nullptr : dependencies.c_str(), nullptr, nullptr));
  return static_cast<bool>(service);
}

bool CompanionService::Start(const std::wstring& name) {
  UniqueServiceHandle manager = OpenManager();
  if (!manager) return false;
  UniqueServiceHandle service = OpenByName(manager.get(), name, SERVICE_START | SERVICE_QUERY_STATUS);
  if (!service || !::StartServiceW(service.get(), 0, nullptr)) return false;
  return WaitForState(SERVICE_RUNNING, 30000, name);
}

bool CompanionService::RequestStop(const std::wstring& name) {
  UniqueServiceHandle manager = OpenManager();
  if (!manager) return false;
  UniqueServiceHandle service = OpenByName(manager.get(), name, SERVICE_STOP);
  SERVICE_STATUS status{};
  return service && ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
}

DWORD CompanionService::State(const std::wstring& name) {
  SERVICE_STATUS_PROCESS status{};
  return QueryProcessStatus(name, status) ? status.dwCurrentState : 0;
}

bool CompanionService::WaitForState(DWORD state, DWORD timeoutMs, const std::wstring& name) {
  const DWORD start = ::GetTickCount();
  while (State(name) != state) {
    if (::GetTickCount() - start > timeoutMs) return false;
    ::Sleep(50);
  }
  return true;
}

bool CompanionService::Installed(const std::wstring& name) {
  UniqueServiceHandle manager = OpenManager();
  return manager && static_cast<bool>(OpenByName(manager.get(), name, SERVICE_QUERY_CONFIG));
}

DWORD CompanionService::ProcessId(const std::wstring& name) {
  SERVICE_STATUS_PROCESS status{};
  return QueryProcessStatus(name, status) ? status.dwProcessId : 0;
}

void CompanionService::SetDword(const std::wstring& value, DWORD data, const std::wstring& name) {
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, SettingsKey(name).c_str(), value.c_str(), REG_DWORD, &data, sizeof(data));
}

void CompanionService::SetText(const std::wstring& value, const std::wstring& data, const std::wstring& name) {
  ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, SettingsKey(name).c_str(), value.c_str(), REG_SZ, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

std::vector<std::string> CompanionService::Journal() {
  return SplitCrLfLines(ReadFileBytes(companion::kJournalFile));
}

}  // namespace q760::testkit
