#include "trust/descriptor_rule.h"

namespace q760 {
namespace {

bool IsAdministratorsOrSystem(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

}  // namespace

const char* WhyOthersMayChange(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK changeRights) {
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
    if ((ace->Mask & changeRights) != 0) return "lets others write into it";
  }
  return nullptr;
}

}  // namespace q760
