#pragma once

#include <windows.h>

#include <string>

namespace q760::testkit {

// Security attributes for an object made as a non-elevated process of this
// process's user would make it: owned by the user, with the DACL `dacl`
// (SDDL, "D:..."). Invalid when the descriptor could not be built.
class UserOwnedSecurity {
 public:
  explicit UserOwnedSecurity(const std::wstring& dacl);
  ~UserOwnedSecurity();
  UserOwnedSecurity(const UserOwnedSecurity&) = delete;
  UserOwnedSecurity& operator=(const UserOwnedSecurity&) = delete;

  bool Valid() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// The three tokens a descriptor the program writes meets on Windows with
// UAC, built from this process's own (Wine's full administrator) token:
//  - Elevated: the token as it is;
//  - AdministratorsDenyOnly: Administrators disabled by CreateRestrictedToken,
//    as in an administrator's unelevated session;
//  - WithoutAdministrators: the same, and restricted further to Everyone,
//    Users and Authenticated Users, as near to a standard user's token as
//    can be built here.
enum class TestToken { Elevated, AdministratorsDenyOnly, WithoutAdministrators };

// The token as a primary token (for CreateProcessAsUserW); nullptr on failure.
// The caller closes it.
HANDLE MakePrimaryToken(TestToken kind);

// What AccessCheck grants `kind` of MAXIMUM_ALLOWED on an object with
// `descriptor` (an impersonation token is made for it) into `granted` (0
// when nothing); `mapping` maps the generic rights of the object's type.
// False when the token or the check itself failed.
bool GrantedAccess(PSECURITY_DESCRIPTOR descriptor, TestToken kind, const GENERIC_MAPPING& mapping,
                   ACCESS_MASK& granted);

// The descriptor a file or folder made inside a folder with `parent` gets
// by inheritance, computed by the system; the caller frees it with LocalFree
// (nullptr on failure).
PSECURITY_DESCRIPTOR InheritedDescriptor(PSECURITY_DESCRIPTOR parent, bool isFolder);

}  // namespace q760::testkit
