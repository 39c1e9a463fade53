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

}  // namespace q760::testkit
