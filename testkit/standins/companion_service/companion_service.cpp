// Stand-in for the companion Windows service that drives the updater on a
// notebook. A real service program: it runs under the Service Control
// Manager, owns the two global handshake events, answers the "-startup"
// handshake, can start the updater in Service mode, and stops the way its
// scenario says (at once, slowly, or not at all). Every control it receives
// from the manager goes to a journal the tests read.
#include <windows.h>

#include <cstdio>
#include <string>

#include "service_settings.h"

namespace q760::testkit::companion {
namespace {

constexpr const wchar_t* kRequestEvent = L"Global\\559097A2-C322-4626-804D-A7CC422F69FF";
constexpr const wchar_t* kEndEvent = L"Global\\03FD0B01-90C6-4384-8315-AFC7CC55B3A2";

std::wstring g_name;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status{};
CRITICAL_SECTION g_statusLock;
HANDLE g_stopped = nullptr;  // manual-reset: the service has reported SERVICE_STOPPED

DWORD ReadDword(const wchar_t* value, DWORD fallback) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  const std::wstring key = std::wstring(kSettingsRoot) + L"\\" + g_name;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
    return fallback;
  return data;
}

std::wstring ReadText(const wchar_t* value, const std::wstring& fallback) {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data);
  const std::wstring key = std::wstring(kSettingsRoot) + L"\\" + g_name;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return fallback;
  return data;
}

// Appends `line`; the file is opened per line so that several stand-in
// services (a dependent one, too) share it.
void Append(const wchar_t* path, const std::wstring& line) {
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char narrow[2048] = {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), narrow,
                                           sizeof(narrow), nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(file, narrow, static_cast<DWORD>(length), &written, nullptr);
  ::CloseHandle(file);
}

// The trace's line: the time and the process before the event.
void Trace(const std::wstring& event) {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t stamp[64] = {};
  std::swprintf(stamp, 64, L"%02u:%02u:%02u.%03u pid %lu ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                ::GetCurrentProcessId());
  Append(kTraceFile, stamp + g_name + L": " + event + L"\r\n");
}

// One line per event.
void Journal(const std::wstring& event) {
  Trace(event);
  Append(kJournalFile, g_name + L": " + event + L"\r\n");
}

void Report(DWORD state, DWORD waitHint = 0) {
  // Journaled first: whoever sees the state may read the journal at once.
  if (state == SERVICE_STOPPED) Journal(L"stopped");
  ::EnterCriticalSection(&g_statusLock);
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  g_status.dwWin32ExitCode = NO_ERROR;
  g_status.dwWaitHint = waitHint;
  g_status.dwCheckPoint = (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : g_status.dwCheckPoint + 1;
  g_status.dwControlsAccepted =
      (state == SERVICE_RUNNING && ReadDword(kStopMode, kStopAtOnce) != kRefuseStop) ? SERVICE_ACCEPT_STOP : 0;
  ::SetServiceStatus(g_statusHandle, &g_status);
  ::LeaveCriticalSection(&g_statusLock);
  if (state == SERVICE_STOPPED) ::SetEvent(g_stopped);
}

DWORD WINAPI SlowStop(LPVOID) {
  const DWORD pendingMs = ReadDword(kSlowStopMs, 3000);
  if (pendingMs == kNeverStops) {
    // Stays pending until its process is ended from outside.
    for (;;) ::Sleep(INFINITE);
  }
  ::Sleep(pendingMs);
  Report(SERVICE_STOPPED);
  return 0;
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  Journal(L"control " + std::to_wstring(control));
  switch (control) {
    case SERVICE_CONTROL_STOP:
      if (ReadDword(kStopMode, kStopAtOnce) == kStopSlowly) {
        Report(SERVICE_STOP_PENDING, ReadDword(kStopWaitHint, 2000));
        ::CloseHandle(::CreateThread(nullptr, 0, SlowStop, nullptr, 0, nullptr));
      } else {
        Report(SERVICE_STOP_PENDING, 1000);
        Report(SERVICE_STOPPED);
      }
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

HANDLE g_request = nullptr;
HANDLE g_end = nullptr;

// Made before the service reports running, so a "-startup" launch that sees
// the service running finds them.
bool CreateHandshakeEvents() {
  // Open to every account: the updater runs in the user's session.
  SECURITY_DESCRIPTOR descriptor;
  ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
  g_request = ::CreateEventW(&attributes, FALSE, FALSE, kRequestEvent);
  g_end = ::CreateEventW(&attributes, FALSE, FALSE, kEndEvent);
  if (g_request == nullptr || g_end == nullptr) {
    Journal(L"handshake events failed " + std::to_wstring(::GetLastError()));
    return false;
  }
  Journal(L"handshake ready");
  return true;
}

// Answers every handshake request until the service stops.
DWORD WINAPI Handshakes(LPVOID) {
  HANDLE waits[] = {g_stopped, g_request};
  while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    Journal(L"handshake answered");
    ::SetEvent(g_end);
  }
  return 0;
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

// Starts the updater on the interactive desktop (a service's own desktop is
// invisible), the way a real companion starts it in the user's session.
void StartProduct() {
  const std::wstring exe = ReadText(kProductPath, OwnFolder() + L"Q760_FWUpdateTool.exe");
  std::wstring commandLine = L"\"" + exe + L"\" " + ReadText(kProductArgs, L"-ForService");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  wchar_t desktop[] = L"winsta0\\default";
  startup.lpDesktop = desktop;
  // The updater inherits this process's environment.
  const std::wstring environment = ReadText(kProductEnvironment, L"");
  for (size_t start = 0; start < environment.size();) {
    size_t end = environment.find(L'|', start);
    if (end == std::wstring::npos) end = environment.size();
    const std::wstring entry = environment.substr(start, end - start);
    const size_t equals = entry.find(L'=');
    if (equals != std::wstring::npos && equals > 0) {
      ::SetEnvironmentVariableW(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
    }
    start = end + 1;
  }
  HANDLE output = nullptr;
  const std::wstring stdoutPath = ReadText(kStdoutPath, L"");
  if (!stdoutPath.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    output = ::CreateFileW(stdoutPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = output;
      startup.hStdError = output;
    }
  }
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, startup.dwFlags != 0, 0, nullptr, nullptr,
                       &startup, &process)) {
    Journal(L"started product " + std::to_wstring(process.dwProcessId));
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    Journal(L"product start failed " + std::to_wstring(::GetLastError()));
  }
  if (output != nullptr && output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
}

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  g_name = (argc > 0 && argv[0] != nullptr) ? argv[0] : L"";
  g_statusHandle = ::RegisterServiceCtrlHandlerExW(g_name.c_str(), Handler, nullptr);
  if (g_statusHandle == nullptr) return;
  g_stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_START_PENDING, 3000);
  HANDLE handshakes = CreateHandshakeEvents() ? ::CreateThread(nullptr, 0, Handshakes, nullptr, 0, nullptr) : nullptr;
  Report(SERVICE_RUNNING);
  Journal(L"running");
  if (ReadDword(kStartProduct, 0) == 1) StartProduct();
  ::WaitForSingleObject(g_stopped, INFINITE);
  if (handshakes != nullptr) {
    ::WaitForSingleObject(handshakes, 5000);
    ::CloseHandle(handshakes);
  }
  Trace(L"service main returns");
}

}  // namespace
}  // namespace q760::testkit::companion

int wmain() {
  using namespace q760::testkit::companion;
  ::InitializeCriticalSection(&g_statusLock);
  wchar_t anyName[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{anyName, ServiceMain}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr, "CorvaneFWupdateService: run me through the Service Control Manager (%lu)\n",
                 ::GetLastError());
    return 1;
  }
  Trace(L"dispatcher returned, the process ends");
  return 0;
}
