#include "testkit/tool_processes.h"

#include <tlhelp32.h>

#include "testkit/test_paths.h"

namespace q760::testkit {

std::wstring ProductWorkFolder() {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"vmrDrivertemp";
}

std::unique_ptr<ChildProcess> StartIdleProcessNamed(const std::wstring& exeName, const std::wstring& inFolder,
                                                    const std::wstring& mutexName, HANDLE token) {
  static int serial = 0;
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      !inFolder.empty() ? inFolder
                        : std::wstring(temp) + L"q760_idle_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                              std::to_wstring(++serial);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring exe = folder + L"\\" + exeName;
  if (!FileExists(exe) && !::CopyFileW(FromUnixPath(Q760_TESTKIT_SLEEPER).c_str(), exe.c_str(), FALSE)) {
    return nullptr;
  }
  auto child = std::make_unique<ChildProcess>();
  if (!child->Start(exe, mutexName, token)) return nullptr;
  return child;
}

int CountProcessesNamed(const std::wstring& exeName) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (exeName == entry.szExeFile) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}

int CountProcessesRunning(const std::wstring& path) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD length = MAX_PATH * 2;
    if (::QueryFullProcessImageNameW(process, 0, image, &length) &&
        ::CompareStringOrdinal(image, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) {
      ++count;
    }
    ::CloseHandle(process);
  }
  ::CloseHandle(snapshot);
  return count;
}

}  // namespace q760::testkit
