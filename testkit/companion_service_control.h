#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace q760::testkit {

// The stand-in companion service (testkit/standins/companion_service) in the
// prefix's Service Control Manager. Its scenario values are listed in
// testkit/standins/companion_service/service_settings.h.
class CompanionService {
 public:
  static constexpr const wchar_t* kName = L"CorvaneFirmwareUpdaterService";
  static constexpr const wchar_t* kExeName = L"CorvaneFWupdateService.exe";

  // The stand-in as built, as a Windows path.
  static std::wstring BuiltExe();

  // Registers `name` with the configured command `binaryPath` (written as
  // given: quote it or add arguments to test those forms) and the services
  // it depends on, replacing an earlier registration. Clears the scenario and the journal of earlier runs.
  static bool Install(const std::wstring& binaryPath, const std::wstring& name = kName,
                      const std::vector<std::wstring>& dependsOn = {});
  // Ends its process if it runs and deletes it; nothing when not installed.
  static void Uninstall(const std::wstring& name = kName);
  static bool Start(const std::wstring& name = kName);
  // Sends a stop request the way another program would.
  static bool RequestStop(const std::wstring& name = kName);
  // The state the manager reports (SERVICE_RUNNING ...), 0 when it cannot be read.
  static DWORD State(const std::wstring& name = kName);
  // Waits up to `timeoutMs` for `state`.
  static bool WaitForState(DWORD state, DWORD timeoutMs, const std::wstring& name = kName);
  // Whether the manager still knows the service (not deleted).
  static bool Installed(const std::wstring& name = kName);
  // Whether the service is gone within `timeoutMs`. A deleted service stays
  // listed until its last handle closes, the service's own process's
  // included, which may still be ending after it reported itself stopped.
  static bool RemovedWithin(DWORD timeoutMs, const std::wstring& name = kName);
  // The process ID the manager reports, 0 when none.
  static DWORD ProcessId(const std::wstring& name = kName);

  static void SetDword(const std::wstring& value, DWORD data, const std::wstring& name = kName);
  static void SetText(const std::wstring& value, const std::wstring& data, const std::wstring& name = kName);

  // The journal lines ("<service>: <event>") of every stand-in, in order.
  static std::vector<std::string> Journal();
};

}  // namespace q760::testkit
