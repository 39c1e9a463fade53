#include "trust/work_folder.h"

#include <aclapi.h>

#include <cwctype>

#include "trust/log_folder.h"
#include "trust/secure_files.h"
#include "trust/unguessable_name.h"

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

bool RunsAsLocalSystem() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  alignas(TOKEN_USER) unsigned char buffer[256] = {};
  DWORD needed = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &needed)) return false;
  return ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != FALSE;
}

// 16 hex digits, drawn once per process; empty when no random bytes came.
const std::wstring& RandomPart() {
  static const std::wstring part = UnguessableSuffix(8);
  return part;
}

std::wstring TemporaryOrCurrentFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH, base);
  if (length != 0 && length <= MAX_PATH) return std::wstring(base, length);  // ends in a backslash
  length = ::GetCurrentDirectoryW(MAX_PATH, base);
  if (length == 0 || length > MAX_PATH) return L"";
  return std::wstring(base, length) + L'\\';
}

}  // namespace

std::wstring WorkFolderPathFor(bool localSystem, TempPath2Function tempPath2) {
  if (localSystem && tempPath2 != nullptr) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = tempPath2(MAX_PATH + 1, base);
    if (length != 0 && length <= MAX_PATH) return std::wstring(base, length) + L"vmrDrivertemp\\";
  }
  const std::wstring base = TemporaryOrCurrentFolder();
  if (base.empty()) return L"";
  if (!localSystem) return base + L"vmrDrivertemp\\";
  if (RandomPart().empty()) return L"";
  return base + kRandomWorkFolderPrefix + RandomPart() + L"\\";
}

std::wstring WorkFolderPath() {
  static const bool localSystem = RunsAsLocalSystem();
  static const auto tempPath2 = reinterpret_cast<TempPath2Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  return WorkFolderPathFor(localSystem, tempPath2);
}

std::vector<std::wstring> OwnLeftOverWorkFolders(const std::wstring& base) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry{};
  UniqueFindHandle search(::FindFirstFileW((base + kRandomWorkFolderPrefix + L"*").c_str(), &entry));
  if (!search) return found;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    const std::wstring path = base + entry.cFileName;
    // Judged through a handle that follows no link and lets nobody rename
    // the folder meanwhile.
    UniqueFileHandle folder = OpenFolderNoFollow(path);
    if (folder && !IsReparsePoint(folder.get()) && IsOwnedByAdministratorsOrSystem(folder.get())) {
      found.push_back(path);
    }
  } while (::FindNextFileW(search.get(), &entry));
  return found;
}

namespace {

bool SameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FinalDosPath(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return L"";
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  const std::wstring prefix = L"\\\\?\\";
  if (buffer.compare(0, prefix.size(), prefix) == 0) buffer.erase(0, prefix.size());
  return buffer;
}

std::wstring LongPath(const std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = ::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = ::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return path;
  buffer.resize(length);
  return buffer;
}

// An earlier run's folder carries the descriptor the run gives it: owner
// SYSTEM or Administrators, a protected DACL (nothing inherited from TEMP,
// which the user may change), nobody else allowed to write into it or
// change it (the log folder's rule).
const char* WhyWorkFolderIsForeign(HANDLE folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "cannot be read";
  }
  UniqueLocalMemory held(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision)) return "cannot be read";
  if (const char* why = WhyLogFolderIsForeign(FILE_ATTRIBUTE_DIRECTORY, descriptor)) return why;
  if ((control & SE_DACL_PROTECTED) == 0) return "inherits entries of the folder above it";
  return nullptr;
}

}  // namespace

FoundWorkFolder JudgeFoundWorkFolder(const std::wstring& path) {
  FoundWorkFolder found;
  // Read attributes and the descriptor; no delete sharing. The walk that
  // removes an own folder reopens it through the hold (trust: HoldWorkFolder).
  UniqueFileHandle handle = OpenFolderNoFollow(path);
  if (!handle) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return found;
    found.kind = FoundWorkFolder::Kind::Foreign;
    found.why = "cannot be opened";
    return found;
  }
  found.kind = FoundWorkFolder::Kind::Foreign;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    found.why = "cannot be read";
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    found.why = "is a link";
  } else if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    found.why = "is not a folder";
  } else if (!SameText(FinalDosPath(handle.get()), LongPath(path))) {
    found.why = "lies elsewhere on disk";
  } else if ((found.why = WhyWorkFolderIsForeign(handle.get())) == nullptr) {
    found.kind = FoundWorkFolder::Kind::Own;
    found.handle = std::move(handle);
  }
  return found;
}

const char* WhyVolumeIsUnfit(HANDLE handle) {
  DWORD flags = 0;
  wchar_t fileSystem[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, fileSystem, MAX_PATH + 1)) {
    return "cannot be read";
  }
  if ((flags & FILE_PERSISTENT_ACLS) == 0) return "keeps no access control lists";
  const std::wstring final = FinalDosPath(handle);
  if (final.size() < 3 || final[1] != L':') return "is not a fixed drive";
  const wchar_t root[] = {final[0], L':', L'\\', L'\0'};
  if (::GetDriveTypeW(root) != DRIVE_FIXED) return "is not a fixed drive";
  return nullptr;
}

std::wstring FreshWorkFolderBeside(const std::wstring& path) {
  std::wstring bare = path;
  while (!bare.empty() && bare.back() == L'\\') bare.pop_back();
  const size_t slash = bare.rfind(L'\\');
  if (slash == std::wstring::npos || RandomPart().empty()) return L"";
  return bare.substr(0, slash + 1) + kRandomWorkFolderPrefix + RandomPart() + L"\\";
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

std::wstring HeldWorkFolderFinalPath(const std::wstring& folder) {
  Hold& hold = TheHold();
  ::AcquireSRWLockShared(&hold.lock);
  std::wstring path;
  if (hold.handle && hold.key == Key(folder)) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFinalPathNameByHandleW(hold.handle.get(), buffer.data(),
                                                       static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) break;
      if (length < buffer.size()) {
        path.assign(buffer.data(), length);
        break;
      }
      buffer.resize(length + 1);  // too small: `length` is the size it needs
    }
  }
  ::ReleaseSRWLockShared(&hold.lock);
  return path;
}

bool RenameHeldWorkFolder(const std::wstring& folder, const std::wstring& newName) {
  Hold& hold = TheHold();
  ::AcquireSRWLockExclusive(&hold.lock);
  const bool held = hold.handle && hold.key == Key(folder);
  if (held) hold.key = Key(newName);
  ::ReleaseSRWLockExclusive(&hold.lock);
  return held;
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
