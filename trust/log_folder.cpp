#include "trust/log_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <cwctype>
#include <map>

#include "trust/descriptor_rule.h"
#include "trust/secure_files.h"
#include "trust/unguessable_name.h"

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
  std::wstring inUse;  // the folder itself, or the run's own folder beside it
  UniqueFileHandle held;
};

struct Registry {
  SRWLOCK lock = SRWLOCK_INIT;
  std::map<std::wstring, FolderState> folders;
  std::wstring note;
  const char* refusedWhy = nullptr;  // why a folder that could not be moved aside was another party's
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

UniqueFileHandle Hold(const std::wstring& folder, ACCESS_MASK extra = 0) {
  UniqueFileHandle handle(::CreateFileW(folder.c_str(), kHoldAccess | extra, kHoldSharing, nullptr, OPEN_EXISTING,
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

// A folder an earlier run made (an earlier version let Users read it) gets
// today's DACL, and what is in it the entries it inherits: only SYSTEM and
// Administrators may open the logs and the result file. Nobody but them may
// write into a folder the judge let through, so the walk over what it
// holds meets nothing another party put there.
void RestrictToAdministrators(HANDLE folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(LogFolderSddl(false).c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
    return;
  }
  UniqueLocalMemory held(descriptor);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) return;
  ::SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, dacl, nullptr);
}

// The run's own folder beside the refused one: a name nobody can guess and
// make first, created new (never taken over) with the protected descriptor
// and held from the same call. A few tries against a name that is taken,
// no more.
bool MakeRunFolder(const std::wstring& folder, FolderState& state) {
  constexpr int kTries = 8;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::wstring suffix = UnguessableSuffix(16);
    if (suffix.empty()) return false;
    const std::wstring path = folder + L"-run-" + suffix;
    UniqueFileHandle handle;
    switch (CreateProtectedFolderOpen(path, FolderAccess::AdministratorsOnly, handle)) {
      case NewFolder::Created:
        state.held = std::move(handle);
        state.inUse = path;
        return true;
      case NewFolder::AlreadyExists:
        continue;
      case NewFolder::Failed:
        return false;
    }
  }
  return false;
}

// Makes, takes over or moves aside `folder`; nullptr when the logs can go
// into it, otherwise why they cannot (the words of the log line).
const char* UseFolder(Registry& registry, const std::wstring& folder, FolderState& state, LogFolderJudge judge) {
  // Folders above it are made the same way when absent (the program's own
  // path has none below the drive).
  for (size_t pos = folder.find(L'\\'); pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1)) {
    MakeFolder(folder.substr(0, pos));
  }
  // Bounded: a party that puts something back each time it is moved gets
  // the run a folder of its own, never a loop.
  for (int round = 0; round < 3; ++round) {
    switch (MakeFolder(folder)) {
      case NewFolder::Created:
        state.held = Hold(folder);
        if (!state.held) return "could not be held";
        state.inUse = folder;
        return nullptr;
      case NewFolder::Failed:
        return "could not be made";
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
    const char* why = nullptr;
    if (found) {
      why = judge(found.get());
    } else if (::GetLastError() == ERROR_ACCESS_DENIED) {
      // A DACL that shuts Administrators out: its descriptor cannot be read,
      // so it is another party's.
      why = "cannot be read";
    } else {
      return "could not be opened";  // held by another party without sharing
    }
    if (why == nullptr) {
      // Ours from an earlier run: held from now on through a handle of the
      // hold's own access, with WRITE_DAC for today's DACL.
      state.held = Hold(folder, WRITE_DAC);
      if (!state.held) return "could not be held";
      RestrictToAdministrators(state.held.get());
      state.inUse = folder;
      return nullptr;
    }
    found.reset();
    // Moved aside through a handle that asks for nothing but the rename:
    // C:\'s FILE_DELETE_CHILD gives an administrator DELETE there even when
    // the folder's own DACL grants nothing. What is there now goes aside,
    // whatever it is: only an elevated party could have put a folder of the
    // program's own back, and that one is kept too.
    UniqueFileHandle movable(::CreateFileW(folder.c_str(), DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, kHoldSharing,
                                           nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    std::wstring movedTo;
    if (!movable || !MoveAside(movable.get(), folder, movedTo)) {
      registry.refusedWhy = why;
      return "could not be moved aside";
    }
    registry.note = L"Log folder " + folder + L" " + std::wstring(why, why + std::strlen(why)) +
                    L"; it was moved aside to " + movedTo + L" and this run logs into a new one.";
  }
  return "was put back each time it was moved aside";
}

bool Prepare(Registry& registry, const std::wstring& folder, FolderState& state, LogFolderJudge judge) {
  registry.refusedWhy = nullptr;
  const char* refused = UseFolder(registry, folder, state, judge);
  if (refused == nullptr) return true;
  state.held.reset();
  if (!MakeRunFolder(folder, state)) return false;
  std::wstring why;
  if (registry.refusedWhy != nullptr) {
    why = std::wstring(registry.refusedWhy, registry.refusedWhy + std::strlen(registry.refusedWhy)) + L" and ";
  }
  why += std::wstring(refused, refused + std::strlen(refused));
  registry.note = L"Log folder " + folder + L" " + why + L"; this run logs into " + state.inUse + L".";
  return true;
}

}  // namespace

std::wstring LogFolderSddl(bool localSystem) {
  return std::wstring(localSystem ? L"O:SY" : L"O:BA") + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

const char* WhyLogFolderIsForeign(DWORD attributes, PSECURITY_DESCRIPTOR descriptor) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "is not a folder";
  return WhyOthersMayChange(descriptor, kChangeRights);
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

std::wstring PreparedLogFolder(const std::wstring& folder) {
  if (!PrepareLogFolder(folder)) return std::wstring();
  Registry& registry = State();
  ::AcquireSRWLockShared(&registry.lock);
  std::wstring inUse = registry.folders.find(FoldCase(folder))->second.inUse;
  ::ReleaseSRWLockShared(&registry.lock);
  return inUse;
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
