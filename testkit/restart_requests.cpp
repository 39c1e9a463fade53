#include "testkit/restart_requests.h"

#include <windows.h>

#include "testkit/test_paths.h"

namespace q760::testkit {

void RecordRestartRequests() {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring target = std::wstring(system) + L"\\wineboot.exe";
  // The prefix's system files are hard links shared with its template:
  // remove the link first, never write through it.
  ::DeleteFileW(target.c_str());
  ::CopyFileW(FromUnixPath(Q760_TESTKIT_RESTART_RECORDER).c_str(), target.c_str(), FALSE);
  // Wine prefers its built-in copy of a system program unless told otherwise.
  const wchar_t native[] = L"native";
  ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"wineboot", REG_SZ, native, sizeof native);
  ::DeleteFileW(L"C:\\restart_request.txt");
}

std::string RecordedRestartRequest() { return ReadFileBytes(L"C:\\restart_request.txt"); }

}  // namespace q760::testkit
