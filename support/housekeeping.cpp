#include "support/housekeeping.h"

#include <tlhelp32.h>

#include <cwctype>

#include "support/app_log.h"
#include "support/directory_walk.h"
#include "support/handles.h"

namespace q760 {
namespace {

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

TreeFileSystem::Entry ToEntry(const std::wstring& name, DWORD attributes) {
  TreeFileSystem::Entry entry;
  entry.name = name;
  entry.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return entry;
}

class Win32TreeFileSystem : public TreeFileSystem {
 public:
  bool Stat(const std::wstring& path, Entry& entry) override {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    entry = ToEntry(path, attributes);
    return true;
  }
  std::vector<Entry> List(const std::wstring& folder) override {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    UniqueFindHandle search(::FindFirstFileW((folder + L"\\*.*").c_str(), &found));
    if (!search) return entries;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") entries.push_back(ToEntry(name, found.dwFileAttributes));
    } while (::FindNextFileW(search.get(), &found));
    return entries;
  }
  void ClearAttributes(const std::wstring& path) override {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Neither call follows a link: a folder link goes like an empty folder.
  bool RemoveFile(const std::wstring& path) override { return ::DeleteFileW(path.c_str()) != 0; }
  bool RemoveFolder(const std::wstring& path) override { return ::RemoveDirectoryW(path.c_str()) != 0; }
  void Log(const char* format, const std::wstring& path) override { APPLOG(format, path.c_str()); }
};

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
  Win32TreeFileSystem fs;
  return DeleteTree(fs, folder);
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
