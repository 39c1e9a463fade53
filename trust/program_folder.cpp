#include "trust/program_folder.h"

#include <aclapi.h>

#include <initializer_list>

#include "support/handles.h"

namespace q760 {
namespace {

// What lets a user add to a folder, after generic rights are mapped.
constexpr ACCESS_MASK kAddRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | WRITE_DAC | WRITE_OWNER;

ACCESS_MASK MapGeneric(ACCESS_MASK mask) {
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  ::MapGenericMask(&mask, &mapping);
  return mask;
}

bool IsOneOfTheUsersGroups(PSID sid) {
  for (WELL_KNOWN_SID_TYPE kind :
       {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid, WinInteractiveSid}) {
    if (::IsWellKnownSid(sid, kind)) return true;
  }
  return false;
}

}  // namespace

bool OthersMayAddTo(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return true;
  if (!present || dacl == nullptr) return true;
  ACCESS_MASK denied = 0, allowed = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return true;
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
      if (IsOneOfTheUsersGroups(&ace->SidStart)) allowed |= MapGeneric(ace->Mask) & ~denied;
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      auto* ace = reinterpret_cast<ACCESS_DENIED_ACE*>(header);
      if (IsOneOfTheUsersGroups(&ace->SidStart)) denied |= MapGeneric(ace->Mask) & ~allowed;
    }
    // Other kinds (object, callback, audit entries) grant these groups
    // nothing on a folder.
  }
  return (allowed & kAddRights) != 0;
}

ProgramFolder JudgeProgramFolder(std::wstring& folder) {
  std::wstring image(32768, L'\0');
  image.resize(::GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size())));
  const size_t slash = image.rfind(L'\\');
  folder = slash == std::wstring::npos ? std::wstring() : image.substr(0, slash + 1);
  if (folder.empty()) return ProgramFolder::Unreadable;
  UniqueFileHandle handle(::CreateFileW(folder.c_str(), READ_CONTROL,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return ProgramFolder::Unreadable;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return ProgramFolder::Unreadable;
  }
  UniqueLocalMemory held(descriptor);
  return OthersMayAddTo(descriptor) ? ProgramFolder::OthersMayAdd : ProgramFolder::OnlyAdministrators;
}

}  // namespace q760
