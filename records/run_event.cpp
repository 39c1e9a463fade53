#include "records/run_event.h"

#include <windows.h>

#include <string>

#include "support/environment_checks.h"
#include "support/handles.h"
#include "support/system_text.h"

namespace q760 {
namespace {

constexpr const wchar_t* kSourceKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Q760_FWUpdateTool";

// The .NET Framework's message file, as registered (expanded by the reader)
// and as found here; empty when this machine has none.
std::wstring MessageFile() {
  const wchar_t* const candidates[] = {
      L"%SystemRoot%\\Microsoft.NET\\Framework64\\v4.0.30319\\EventLogMessages.dll",
      L"%SystemRoot%\\Microsoft.NET\\Framework\\v4.0.30319\\EventLogMessages.dll",
      L"%SystemRoot%\\Microsoft.NET\\Framework64\\v2.0.50727\\EventLogMessages.dll",
      L"%SystemRoot%\\Microsoft.NET\\Framework\\v2.0.50727\\EventLogMessages.dll",
  };
  const bool native64 = IsNativeWindows64();
  for (const wchar_t* candidate : candidates) {
    const bool framework64 = std::wstring(candidate).find(L"Framework64") != std::wstring::npos;
    if (framework64 && !native64) continue;
    wchar_t expanded[MAX_PATH] = {};
    const DWORD length = ::ExpandEnvironmentStringsW(candidate, expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH) continue;
    const DWORD attributes = ::GetFileAttributesW(expanded);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return candidate;
  }
  return L"";
}

}  // namespace

void RegisterEventSourceWhenMissing() {
  UniqueRegistryKey existing;
  const LONG found =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, existing.put());
  if (found != ERROR_FILE_NOT_FOUND) return;
  // The Application log's key lets only SYSTEM and Administrators write;
  // the source's key inherits that.
  UniqueRegistryKey key;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  ::RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof types);
  const std::wstring messages = MessageFile();
  if (!messages.empty()) {
    ::RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(messages.c_str()),
                     static_cast<DWORD>((messages.size() + 1) * sizeof(wchar_t)));
  }
}

bool ReportRunEvent(const RunResult& result) {
  UniqueEventSource source(::RegisterEventSourceW(nullptr, kEventSourceName));
  if (!source) return false;
  const std::wstring text = WideFromUtf8(RunEventText(result));
  const wchar_t* strings[] = {text.c_str()};
  return ::ReportEventW(source.get(), static_cast<WORD>(RunEventTypeFor(result.exitCode)), 0,
                        RunEventId(result.exitCode), nullptr, 1, 0, strings, nullptr) != FALSE;
}

}  // namespace q760
