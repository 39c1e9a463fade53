#include "support/environment_rules.h"

namespace q760 {

int OsTypeFromVersion(uint32_t major, uint32_t minor) {
  // 64-bit sum: no pair of 32-bit numbers can wrap around to look old.
  const uint64_t sum = uint64_t{major} + minor;
  if (sum < 7) return kOsOlderThanWindows7;
  if (sum == 7) return kOsWindows7;
  return kOsWindows8OrLater;
}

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

AcCheckOutcome DecideAcCheck(bool queryOk, uint8_t acLineStatus, bool powerTimerActive) {
  AcCheckOutcome outcome;
  if (!queryOk) return outcome;
  if (acLineStatus == 1) {
    outcome.onAcPower = true;
    outcome.enableNext = powerTimerActive;
    return outcome;
  }
  outcome.showNotice = true;
  outcome.startTimer = !powerTimerActive;
  return outcome;
}

}  // namespace q760
