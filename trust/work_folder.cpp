#include "trust/work_folder.h"

#include <cwctype>

namespace q760 {
namespace {

// The path without its closing backslashes and in one letter case, so the
// run's spellings of one path compare equal.
std::wstring Key(const std::wstring& folder) {
  std::wstring key = folder;
  while (!key.empty() && key.back() == L'\\') key.pop_back();
  for (auto& c : key) c = static_cast<wchar_t>(std::towlower(c));
  return key;
}

struct Hold {
  SRWLOCK lock = SRWLOCK_INIT;
  std::wstring key;
  UniqueFileHandle handle;
  FolderIdentity identity;
};

Hold& TheHold() {
  static auto* hold = new Hold();  // never destroyed: the hold lasts until exit or removal
  return *hold;
}

}  // namespace

std::wstring WorkFolderPath() {
  wchar_t base[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH, base);
  std::wstring folder;
  if (length != 0 && length <= MAX_PATH) {
    folder.assign(base, length);  // ends in a backslash
  } else {
    length = ::GetCurrentDirectoryW(MAX_PATH, base);
    if (length == 0 || length > MAX_PATH) return L"";
    folder.assign(base, length);
    folder += L'\\';
  }
  return folder + L"vmrDrivertemp\\";
}

bool IdentityOf(HANDLE handle, FolderIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool IdentifyFolder(const std::wstring& path, FolderIdentity& identity, bool followLinks) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  UniqueFileHandle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        flags, nullptr));
  return handle && IdentityOf(handle.get(), identity);
}

void HoldWorkFolder(const std::wstring& folder, UniqueFileHandle handle) {
  Hold& hold = TheHold();
  FolderIdentity identity;
  if (!handle || !IdentityOf(handle.get(), identity)) handle.reset();
  ::AcquireSRWLockExclusive(&hold.lock);
  hold.key = handle ? Key(folder) : std::wstring();
  hold.handle = std::move(handle);
  hold.identity = identity;
  ::ReleaseSRWLockExclusive(&hold.lock);
}

HANDLE HeldWorkFolder(const std::wstring& folder) {
  Hold& hold = TheHold();
  ::AcquireSRWLockShared(&hold.lock);
  const HANDLE handle = hold.handle && hold.key == Key(folder) ? hold.handle.get() : nullptr;
  ::ReleaseSRWLockShared(&hold.lock);
  return handle;
}

bool WorkFolderPathStillHeld(const std::wstring& folder) {
  Hold& hold = TheHold();
  ::AcquireSRWLockShared(&hold.lock);
  const bool held = hold.handle && hold.key == Key(folder);
  const FolderIdentity expected = hold.identity;
  ::ReleaseSRWLockShared(&hold.lock);
  FolderIdentity found;
  return held && IdentifyFolder(folder, found, false) && found == expected;
}

bool ReleaseWorkFolder(const std::wstring& folder, FolderIdentity& identity) {
  Hold& hold = TheHold();
  ::AcquireSRWLockExclusive(&hold.lock);
  const bool held = hold.handle && hold.key == Key(folder);
  if (held) {
    identity = hold.identity;
    hold.handle.reset();
    hold.key.clear();
  }
  ::ReleaseSRWLockExclusive(&hold.lock);
  return held;
}

}  // namespace q760
