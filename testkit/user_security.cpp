#include "testkit/user_security.h"

#include <sddl.h>

#include <cstring>
#include <vector>

namespace q760::testkit {

UserOwnedSecurity::UserOwnedSecurity(const std::wstring& dacl) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
  char buffer[256];
  DWORD size = 0;
  const BOOL got = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  ::CloseHandle(token);
  wchar_t* user = nullptr;
  if (!got || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &user)) return;
  const std::wstring sddl = std::wstring(L"O:") + user + dacl;
  ::LocalFree(user);
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                              nullptr)) {
    descriptor_ = nullptr;
    return;
  }
  attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, descriptor_, FALSE};
}

UserOwnedSecurity::~UserOwnedSecurity() {
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

HANDLE MakePrimaryToken(TestToken kind) {
  HANDLE own = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &own)) return nullptr;
  HANDLE made = nullptr;
  if (kind == TestToken::Elevated) {
    ::DuplicateTokenEx(own, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &made);
    ::CloseHandle(own);
    return made;
  }
  BYTE admins[SECURITY_MAX_SID_SIZE], world[SECURITY_MAX_SID_SIZE], users[SECURITY_MAX_SID_SIZE],
      authenticated[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  size = sizeof world;
  ::CreateWellKnownSid(WinWorldSid, nullptr, world, &size);
  size = sizeof users;
  ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
  size = sizeof authenticated;
  ::CreateWellKnownSid(WinAuthenticatedUserSid, nullptr, authenticated, &size);
  SID_AND_ATTRIBUTES disable{admins, 0};
  SID_AND_ATTRIBUTES restrict[] = {{world, 0}, {users, 0}, {authenticated, 0}};
  const bool standard = kind == TestToken::WithoutAdministrators;
  if (!::CreateRestrictedToken(own, 0, 1, &disable, 0, nullptr, standard ? 3 : 0, standard ? restrict : nullptr,
                               &made)) {
    made = nullptr;
  }
  ::CloseHandle(own);
  return made;
}

bool GrantedAccess(PSECURITY_DESCRIPTOR descriptor, TestToken kind, const GENERIC_MAPPING& mapping,
                   ACCESS_MASK& result) {
  result = 0;
  HANDLE primary = MakePrimaryToken(kind);
  if (primary == nullptr) return false;
  HANDLE impersonation = nullptr;
  const BOOL duplicated = ::DuplicateToken(primary, SecurityImpersonation, &impersonation);
  ::CloseHandle(primary);
  if (!duplicated) return false;
  BYTE privileges[256];
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  const BOOL checked = ::AccessCheck(descriptor, impersonation, MAXIMUM_ALLOWED, const_cast<GENERIC_MAPPING*>(&mapping),
                                     reinterpret_cast<PRIVILEGE_SET*>(privileges), &privilegesSize, &granted, &status);
  ::CloseHandle(impersonation);
  if (!checked) return false;
  result = status ? granted : 0;
  return true;
}

PSECURITY_DESCRIPTOR InheritedDescriptor(PSECURITY_DESCRIPTOR parent, bool isFolder) {
  // Windows' own inheritance (Wine's CreatePrivateObjectSecurity inherits
  // nothing): entries marked for files (OI) or folders (CI) pass down as
  // inherited entries; a file keeps no inheritance flags of its own. The
  // owner is the elevated creator's default, Administrators.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(parent, &present, &dacl, &defaulted) || !present || dacl == nullptr) return nullptr;
  std::vector<BYTE> acl(dacl->AclSize + sizeof(ACL));
  auto* made = reinterpret_cast<PACL>(acl.data());
  if (!::InitializeAcl(made, static_cast<DWORD>(acl.size()), ACL_REVISION)) return nullptr;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return nullptr;
    const BYTE flags = header->AceFlags;
    const bool passes = isFolder ? (flags & (CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE)) != 0
                                 : (flags & OBJECT_INHERIT_ACE) != 0;
    if (!passes) continue;
    if (!::AddAce(made, ACL_REVISION, MAXDWORD, header, header->AceSize)) return nullptr;
    ACE_HEADER* added = nullptr;
    ::GetAce(made, made->AceCount - 1, reinterpret_cast<void**>(&added));
    BYTE inherited = INHERITED_ACE;
    if (isFolder && (flags & NO_PROPAGATE_INHERIT_ACE) == 0) {
      inherited |= flags & (CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE);
      if ((flags & CONTAINER_INHERIT_ACE) == 0) inherited |= INHERIT_ONLY_ACE;  // files below only
    }
    added->AceFlags = inherited;
  }
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  SECURITY_DESCRIPTOR absolute;
  ::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorOwner(&absolute, admins, FALSE);
  ::SetSecurityDescriptorGroup(&absolute, admins, FALSE);
  ::SetSecurityDescriptorDacl(&absolute, TRUE, made, FALSE);
  DWORD length = 0;
  ::MakeSelfRelativeSD(&absolute, nullptr, &length);
  auto relative = static_cast<PSECURITY_DESCRIPTOR>(::LocalAlloc(LMEM_FIXED, length));
  if (relative != nullptr && !::MakeSelfRelativeSD(&absolute, relative, &length)) {
    ::LocalFree(relative);
    relative = nullptr;
  }
  return relative;
}

}  // namespace q760::testkit
