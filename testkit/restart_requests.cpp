#include "testkit/restart_requests.h"

#include <windows.h>

#include "testkit/test_paths.h"

namespace q760::testkit {

void RecordRestartRequests() {
  // A 32-bit program (the shipped one under WoW64) finds the restart program
  // in the 32-bit system folder.
  wchar_t system[MAX_PATH] = {};
  wchar_t system32bit[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  const UINT wow = ::GetSystemWow64DirectoryW(system32bit, MAX_PATH);
  for (const wchar_t* folder : {system, wow > 0 ? system32bit : nullptr}) {
    if (folder == nullptr) continue;
    const std::wstring target = std::wstring(folder) + L"\\wineboot.exe";
    // The prefix's system files are hard links shared with its template:
    // remove the link first, never write through it.
    ::DeleteFileW(target.c_str());
    ::CopyFileW(FromUnixPath(Q760_TESTKIT_RESTART_RECORDER).c_str(), target.c_str(), FALSE);
  }
  // Wine prefers its built-in copy of a system program unless told otherwise;
  // a program's override carries its ".exe" (without it, the built-in
  // restart program ran and ended every process in the prefix, the test's
  // own included, which then counted as passed).
  const wchar_t native[] = L"native";
  ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"wineboot.exe", REG_SZ, native,
                    sizeof native);
  for (const wchar_t* left : {L"C:\\restart_request.txt", L"C:\\restart_request_status.txt",
                              L"C:\\restart_request_result.json", L"C:\\restart_request_time.txt"}) {
    ::DeleteFileW(left);
  }
}

std::string RecordedRestartRequest() { return ReadFileBytes(L"C:\\restart_request.txt"); }

RestartSnapshot RecordedRestartSnapshot() {
  RestartSnapshot seen;
  seen.lastAttemptStatus = ReadFileBytes(L"C:\\restart_request_status.txt");
  seen.resultFile = ReadFileBytes(L"C:\\restart_request_result.json");
  const std::string time = ReadFileBytes(L"C:\\restart_request_time.txt");
  seen.requestedAt = time.empty() ? 0 : std::stoull(time);
  return seen;
}

}  // namespace q760::testkit
