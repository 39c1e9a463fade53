#pragma once

#include <cstdint>
#include <vector>

namespace q760 {

// A security identifier in its binary form, as Windows lays it out.
using SidBytes = std::vector<uint8_t>;

// S-1-5-32-544, the built-in Administrators group; S-1-5-18, LocalSystem.
SidBytes AdministratorsSidBytes();
SidBytes LocalSystemSidBytes();

// One entry of a token's group list: the SID and its attributes as Windows
// sets them (SE_GROUP_ENABLED 0x4, SE_GROUP_USE_FOR_DENY_ONLY 0x10, ...).
struct TokenGroupEntry {
  SidBytes sid;
  uint32_t attributes = 0;
};
constexpr uint32_t kGroupEnabled = 0x00000004;
constexpr uint32_t kGroupUseForDenyOnly = 0x00000010;

// What the run may do with the token it was started with.
enum class TokenKind {
  // Administrators enabled, or LocalSystem: the run may write its folders.
  Elevated,
  // Administrators listed, but for deny-only use (or not enabled): an
  // administrator's unelevated start. Such a token matches no entry that
  // grants Administrators anything, so the run could not write into the
  // folders it protects; only the elevation prompt gives it a full token.
  UnelevatedAdministrator,
  // No Administrators at all.
  StandardUser,
};

// Decided by the attributes, not by the token's elevation type: a token
// made restricted from a full one still reports itself as full, while its
// Administrators entry already says deny-only.
TokenKind ClassifyToken(const SidBytes& user, const std::vector<TokenGroupEntry>& groups);

}  // namespace q760
