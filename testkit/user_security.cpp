#include "testkit/user_security.h"

#include <sddl.h>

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

}  // namespace q760::testkit
