#include "trust/token_kind.h"

namespace q760 {

SidBytes AdministratorsSidBytes() {
  return {
      1,                 // revision
      2,                 // sub-authority count
      0, 0, 0, 0, 0, 5,  // NT authority, big-endian
      32, 0, 0, 0,       // SECURITY_BUILTIN_DOMAIN_RID, little-endian
      0x20, 0x02, 0, 0,  // DOMAIN_ALIAS_RID_ADMINS (544)
  };
}

SidBytes LocalSystemSidBytes() {
  return {
      1,                 // revision
      1,                 // sub-authority count
      0, 0, 0, 0, 0, 5,  // NT authority
      18, 0, 0, 0,       // SECURITY_LOCAL_SYSTEM_RID
  };
}

TokenKind ClassifyToken(const SidBytes& user, const std::vector<TokenGroupEntry>& groups) {
  if (user == LocalSystemSidBytes()) return TokenKind::Elevated;
  const SidBytes administrators = AdministratorsSidBytes();
  for (const TokenGroupEntry& group : groups) {
    if (group.sid != administrators) continue;
    // Deny-only wins over an enabled bit: such an entry never grants.
    const bool grants = (group.attributes & kGroupEnabled) != 0 && (group.attributes & kGroupUseForDenyOnly) == 0;
    return grants ? TokenKind::Elevated : TokenKind::UnelevatedAdministrator;
  }
  return TokenKind::StandardUser;
}

}  // namespace q760
