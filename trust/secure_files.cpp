#include "trust/secure_files.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <winternl.h>


namespace q760 {
namespace {

// P: protected, nothing inherited. OICI: files and folders made inside get
// the same entries. FA full control.
// The owner is Administrators, set here rather than left to the token: a
// policy can make the user the default owner, and an owner may always change
// the DACL. (LocalSystem's token lists Administrators as an owner it may set.)
constexpr const wchar_t* kAdministratorsOnly = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

constexpr NTSTATUS kStatusObjectNameCollision = static_cast<NTSTATUS>(0xC0000035L);

// Opens or creates `name` relative to `root` (nullptr: `name` is a full NT
// path) without following a link.
NTSTATUS CreateRelative(HANDLE root, UNICODE_STRING& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                        ULONG options, PSECURITY_DESCRIPTOR descriptor, UniqueFileHandle& opened) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, root, descriptor);
  IO_STATUS_BLOCK status{};
  HANDLE raw = nullptr;
  const NTSTATUS result =
      ::NtCreateFile(&raw, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result >= 0 && raw != nullptr) opened.reset(raw);
  return result;
}

UNICODE_STRING Counted(const std::wstring& text) {
  UNICODE_STRING counted;
  counted.Buffer = const_cast<wchar_t*>(text.c_str());
  counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  counted.MaximumLength = counted.Length;
  return counted;
}

}  // namespace

ProtectedSecurity::ProtectedSecurity(FolderAccess) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnly, SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
    descriptor_.reset(descriptor);
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor;
  attributes_.bInheritHandle = FALSE;
}

NewFolder CreateProtectedFolder(const std::wstring& path, FolderAccess access, DWORD* error) {
  ProtectedSecurity security(access);
  DWORD result = ERROR_SUCCESS;
  if (security.Attributes() == nullptr) {
    result = ::GetLastError();
  } else if (!::CreateDirectoryW(path.c_str(), security.Attributes())) {
    result = ::GetLastError();
  }
  if (error != nullptr) *error = result;
  if (result == ERROR_SUCCESS) return NewFolder::Created;
  return result == ERROR_ALREADY_EXISTS ? NewFolder::AlreadyExists : NewFolder::Failed;
}

NewFolder CreateProtectedFolderOpen(const std::wstring& path, FolderAccess access, UniqueFileHandle& folder,
                                    DWORD* error) {
  folder.reset();
  ProtectedSecurity security(access);
  DWORD result = ERROR_SUCCESS;
  std::wstring bare = path;
  while (bare.size() > 3 && bare.back() == L'\\') bare.pop_back();
  UNICODE_STRING ntPath{};
  if (security.Attributes() == nullptr) {
    result = ::GetLastError();
  } else if (!::RtlDosPathNameToNtPathName_U(bare.c_str(), &ntPath, nullptr, nullptr)) {
    result = ERROR_BAD_PATHNAME;
  } else {
    const NTSTATUS status = CreateRelative(nullptr, ntPath, kHeldFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           FILE_CREATE, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT,
                                           security.Attributes()->lpSecurityDescriptor, folder);
    ::RtlFreeUnicodeString(&ntPath);
    if (status == kStatusObjectNameCollision) {
      result = ERROR_ALREADY_EXISTS;
    } else if (status < 0 || !folder) {
      result = ::RtlNtStatusToDosError(status);
      if (result == ERROR_SUCCESS) result = ERROR_GEN_FAILURE;
    }
  }
  if (error != nullptr) *error = result;
  if (result == ERROR_SUCCESS) return NewFolder::Created;
  folder.reset();
  return result == ERROR_ALREADY_EXISTS ? NewFolder::AlreadyExists : NewFolder::Failed;
}

LONG OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, UniqueFileHandle& opened) {
  UNICODE_STRING counted = Counted(name);
  return CreateRelative(folder, counted, access, share, disposition, options, nullptr, opened);
}

UniqueFileHandle CreateNewFileIn(HANDLE folder, const std::wstring& name, DWORD& error) {
  UNICODE_STRING counted = Counted(name);
  UniqueFileHandle file;
  const NTSTATUS status =
      CreateRelative(folder, counted, GENERIC_WRITE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE, nullptr, file);
  error = status < 0 ? ::RtlNtStatusToDosError(status) : ERROR_SUCCESS;
  return file;
}

UniqueFileHandle OpenFileForReadingIn(HANDLE folder, const std::wstring& name) {
  UNICODE_STRING counted = Counted(name);
  UniqueFileHandle file;
  CreateRelative(folder, counted, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN,
                 FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, nullptr, file);
  return file;
}

UniqueFileHandle OpenFolderNoFollow(const std::wstring& path, DWORD access) {
  return UniqueFileHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
}

bool IsReparsePoint(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsOwnedByAdministratorsOrSystem(HANDLE handle, SE_OBJECT_TYPE type) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  UniqueLocalMemory held(descriptor);
  return owner != nullptr &&
         (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid));
}

UniqueFileHandle OpenLogFileNoFollow(const std::wstring& path, DWORD share) {
  UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks > 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return UniqueFileHandle();
  }
  return file;
}

FILE* AppendStreamFromHandle(UniqueFileHandle file) {
  if (!file) return nullptr;
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_APPEND | _O_TEXT);
  if (descriptor == -1) return nullptr;  // the handle is still ours and closes here
  file.release();                        // the descriptor owns it now
  FILE* stream = ::_fdopen(descriptor, "a+");
  if (stream == nullptr) ::_close(descriptor);
  return stream;
}

}  // namespace q760
