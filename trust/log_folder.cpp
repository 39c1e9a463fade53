#include "trust/log_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <cwctype>
#include <map>

#include "trust/secure_files.h"

namespace q760 {
namespace {

// What a foreign account must not hold on the folder itself.
constexpr ACCESS_MASK kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

// Held for the whole run: no delete sharing, so nobody renames the folder
// (or replaces it) while it is open.
constexpr ACCESS_MASK kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHoldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct FolderState {
  bool usable = false;
  UniqueFileHandle held;
};

struct Registry {
  SRWLOCK lock = SRWLOCK_INIT;
  std::map<std::wstring, FolderState> folders;
  std::wstring note;
};

Registry& State() {
  static auto* registry = new Registry();  // never destroyed: loggers run until exit
  return *registry;
}

std::wstring FoldCase(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool RunsAsLocalSystem() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  return ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != FALSE;
}

bool IsAdministratorsOrSystem(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

UniqueFileHandle Hold(const std::wstring& folder) {
  UniqueFileHandle handle(::CreateFileW(folder.c_str(), kHoldAccess, kHoldSharing, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return handle;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return UniqueFileHandle();
  }
  return handle;
}

NewFolder MakeFolder(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(LogFolderSddl(RunsAsLocalSystem()).c_str(),
                                                             SDDL_REVISION_1, &descriptor, nullptr)) {
    return NewFolder::Failed;
  }
  UniqueLocalMemory held(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (::CreateDirectoryW(folder.c_str(), &attributes)) return NewFolder::Created;
  return ::GetLastError() == ERROR_ALREADY_EXISTS ? NewFolder::AlreadyExists : NewFolder::Failed;
}

// Renames what `handle` names to a free name beside it: "<folder>-moved-
// <date>-<time>", with a counter when that is taken. The handle was opened
// without following a link, so a link moves as a link.
bool MoveAside(HANDLE handle, const std::wstring& folder, std::wstring& movedTo) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t stamp[40];
  std::swprintf(stamp, 40, L"-moved-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring target = folder + stamp;
    if (attempt > 0) target += L"-" + std::to_wstring(attempt);
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    if (::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
      movedTo = target;
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

const char* WhyFoundFolderIsForeign(HANDLE folder) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag)) return "cannot be read";
  // Links first: the descriptor of a link is not the folder's.
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "cannot be read";
  }
  UniqueLocalMemory held(descriptor);
  return WhyLogFolderIsForeign(tag.FileAttributes, descriptor);
}

bool Prepare(Registry& registry, const std::wstring& folder, FolderState& state, LogFolderJudge judge) {
  // Folders above it are made the same way when absent (the program's own
  // path has none below the drive).
  for (size_t pos = folder.find(L'\\'); pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1)) {
    MakeFolder(folder.substr(0, pos));
  }
  // Bounded: a party that puts something back each time it is moved gets
  // the run without a log, never a loop.
  for (int round = 0; round < 3; ++round) {
    switch (MakeFolder(folder)) {
      case NewFolder::Created:
        state.held = Hold(folder);
        return static_cast<bool>(state.held);
      case NewFolder::Failed:
        return false;
      case NewFolder::AlreadyExists:
        break;
    }
    // Judged through a handle without DELETE: while it is open nobody can
    // rename the folder (no delete sharing), yet the hold may still open it
    // beside it (an open with DELETE would turn every later open without
    // delete sharing, the hold's own among them, away).
    UniqueFileHandle found(::CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                         kHoldSharing, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!found) return false;  // held by someone else, or not ours to touch: no log this run
    const char* why = judge(found.get());
    if (why == nullptr) {
      // Ours from an earlier run: held from now on through a handle of the
      // hold's own access.
      state.held = Hold(folder);
      return static_cast<bool>(state.held);
    }
    // The move aside needs DELETE, which the judged handle's sharing keeps
    // from any other open: judged again through a handle that has it.
    found.reset();
    found.reset(::CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE, kHoldSharing,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
    if (!found) return false;
    why = judge(found.get());
    if (why == nullptr) continue;  // put back by an elevated party meanwhile: judged afresh
    std::wstring movedTo;
    if (!MoveAside(found.get(), folder, movedTo)) return false;
    registry.note = L"Log folder " + folder + L" " + std::wstring(why, why + std::strlen(why)) +
                    L"; it was moved aside to " + movedTo + L" and this run logs into a new one.";
  }
  return false;
}

}  // namespace

std::wstring LogFolderSddl(bool localSystem) {
  return std::wstring(localSystem ? L"O:SY" : L"O:BA") + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)";
}

const char* WhyLogFolderIsForeign(DWORD attributes, PSECURITY_DESCRIPTOR descriptor) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "is not a folder";
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (descriptor == nullptr || !::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return "cannot be read";
  if (owner == nullptr || !IsAdministratorsOrSystem(owner)) return "is owned by another account";
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return "cannot be read";
  if (!present || dacl == nullptr) return "lets others write into it";  // no DACL grants everyone everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return "cannot be read";
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // applies to what is made inside only
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return "lets others write into it";  // kinds not judged here
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    PSID sid = const_cast<DWORD*>(&ace->SidStart);
    if (IsAdministratorsOrSystem(sid)) continue;
    if ((ace->Mask & kChangeRights) != 0) return "lets others write into it";
  }
  return nullptr;
}

bool PrepareLogFolder(const std::wstring& folder) { return PrepareLogFolder(folder, WhyFoundFolderIsForeign); }

bool PrepareLogFolder(const std::wstring& folder, LogFolderJudge judge) {
  Registry& registry = State();
  const std::wstring key = FoldCase(folder);
  ::AcquireSRWLockExclusive(&registry.lock);
  auto known = registry.folders.find(key);
  if (known == registry.folders.end()) {
    FolderState& state = registry.folders[key];
    state.usable = Prepare(registry, folder, state, judge);
    known = registry.folders.find(key);
  }
  const bool usable = known->second.usable;
  ::ReleaseSRWLockExclusive(&registry.lock);
  return usable;
}

std::wstring TakeLogFolderNote() {
  Registry& registry = State();
  ::AcquireSRWLockExclusive(&registry.lock);
  std::wstring note = std::move(registry.note);
  registry.note.clear();
  ::ReleaseSRWLockExclusive(&registry.lock);
  return note;
}

UniqueFileHandle OpenLogFileInFolder(const std::wstring& folder, const std::wstring& name, DWORD share) {
  if (!PrepareLogFolder(folder)) return UniqueFileHandle();
  Registry& registry = State();
  ::AcquireSRWLockShared(&registry.lock);
  const HANDLE root = registry.folders.find(FoldCase(folder))->second.held.get();
  ::ReleaseSRWLockShared(&registry.lock);
  constexpr ULONG kOpenIf = 3;  // FILE_OPEN_IF
  constexpr ULONG kNonDirectory = 0x00000040;  // FILE_NON_DIRECTORY_FILE
  UniqueFileHandle file;
  if (OpenInFolder(root, name, GENERIC_READ | GENERIC_WRITE, share, kOpenIf, kNonDirectory, file) < 0 || !file) {
    return UniqueFileHandle();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks > 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return UniqueFileHandle();
  }
  return file;
}

}  // namespace q760
