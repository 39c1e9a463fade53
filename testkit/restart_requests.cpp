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
  // Wine prefers its built-in copy of a system program unless told otherwise.
  const wchar_t native[] = L"native";
  ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"wineboot", REG_SZ, native, sizeof native);
  ::DeleteFileW(L"C:\\restart_request.txt");
}

std::string RecordedRestartRequest() { return ReadFileBytes(L"C:\\restart_request.txt"); }

}  // namespace q760::testkit
