#include "support/housekeeping.h"

#include <tlhelp32.h>

#include <cwctype>

#include "support/app_log.h"
#include "support/handles.h"

namespace q760 {
namespace {

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool RemoveLink(const std::wstring& path, DWORD attributes) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A directory link is removed like an empty directory; a file link like a
  // file. Neither call follows the link.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ::RemoveDirectoryW(path.c_str()) != 0;
  return ::DeleteFileW(path.c_str()) != 0;
}

}  // namespace

bool KillProcessByName(const std::wstring& name) {
  UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!::Process32FirstW(snapshot.get(), &entry)) return false;
  const std::wstring wanted = Lower(name);
  do {
    if (Lower(entry.szExeFile) == wanted) {
      // A process that cannot be opened is not ended, but still counts as found.
      UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
      if (process) ::TerminateProcess(process.get(), 0);
      return true;
    }
  } while (::Process32NextW(snapshot.get(), &entry));
  return false;
}

bool DeleteDirectory(const std::wstring& folder) {
  APPLOG("DeleteDirectory Enter");
  const DWORD own = ::GetFileAttributesW(folder.c_str());
  if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // The folder itself was swapped for a link: remove the link only.
    if (RemoveLink(folder, own)) {
      APPLOG("DeleteDirectory Done");
      return true;
    }
    APPLOG(" Cannot delete folder %ws!", folder.c_str());
    return false;
  }
  WIN32_FIND_DATAW found{};
  UniqueFindHandle search(::FindFirstFileW((folder + L"\\*.*").c_str(), &found));
  if (search) {
    do {
      const std::wstring entry = found.cFileName;
      if (entry == L"." || entry == L"..") continue;
      const std::wstring path = folder + L"\\" + entry;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The folder lies where other processes of the user can write: a
        // junction planted here must not lead the deletion elsewhere.
        RemoveLink(path, found.dwFileAttributes);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteDirectory(path);
      } else {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(search.get(), &found));
  }
  search.reset();
  if (::RemoveDirectoryW(folder.c_str())) {
    APPLOG("DeleteDirectory Done");
    return true;
  }
  APPLOG(" Cannot delete folder %ws!", folder.c_str());
  return false;
}

void RestartWindows(bool force, ExitWindowsFunction request) {
  APPLOG("RestartWindows enter, bForce=%s!", force ? "true" : "false");
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
    APPLOG("OpenProcessToken failed, Error=%d", static_cast<int>(::GetLastError()));
    return;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  const BOOL looked_up = ::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  if (looked_up) ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  if (!looked_up || ::GetLastError() != ERROR_SUCCESS) {
    APPLOG("AdjustTokenPrivileges failed, Error=%d", static_cast<int>(::GetLastError()));
    return;
  }
  request(EWX_REBOOT | (force ? EWX_FORCE : 0), 0);
  APPLOG("RestartWindows done!");
}

}  // namespace q760
