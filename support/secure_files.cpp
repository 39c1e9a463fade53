#include "support/secure_files.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>


namespace q760 {
namespace {

// P: protected, nothing inherited. OICI: files and folders made inside get
// the same entries. FA full control, FR read.
constexpr const wchar_t* kAdministratorsOnly = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr const wchar_t* kUsersRead = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)";

}  // namespace

ProtectedSecurity::ProtectedSecurity(FolderAccess access) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const wchar_t* sddl = access == FolderAccess::UsersRead ? kUsersRead : kAdministratorsOnly;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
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
