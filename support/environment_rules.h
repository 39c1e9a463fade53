#pragma once

#include <cstdint>
#include <vector>

namespace q760 {

// The Windows generation, from the version numbers the system reports.
constexpr int kOsOlderThanWindows7 = 0;
constexpr int kOsWindows7 = 1;
constexpr int kOsWindows8OrLater = 2;

// Adds major and minor: below 7 is older than Windows 7 (5.1, 6.0), exactly
// 7 is Windows 7 (6.1, but 5.2 too), above 7 is Windows 8 or later
// (6.2, 6.3, 10.0).
int OsTypeFromVersion(uint32_t major, uint32_t minor);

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

// What the AC check does with one power-status reading.
struct AcCheckOutcome {
  bool onAcPower = false;       // the check's result
  bool enableNext = false;      // AC is back while the re-check timer runs
  bool showNotice = false;      // notice view with the AC notice, ConfirmStage 2, Next disabled
  bool startTimer = false;      // first time the adapter is found missing
};

// ACLineStatus: 0 offline, 1 online, 255 unknown (treated as offline). A
// reading that failed counts as no AC power but changes nothing on screen.
AcCheckOutcome DecideAcCheck(bool queryOk, uint8_t acLineStatus, bool powerTimerActive);

}  // namespace q760
