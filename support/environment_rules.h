#pragma once

#include <cstdint>

namespace q760 {

// The Windows generation, from the version numbers the system reports.
constexpr int kOsOlderThanWindows7 = 0;
constexpr int kOsWindows7 = 1;
constexpr int kOsWindows8OrLater = 2;

// Adds major and minor: below 7 is older than Windows 7 (5.1, 6.0), exactly
// 7 is Windows 7 (6.1, but 5.2 too), above 7 is Windows 8 or later
// (6.2, 6.3, 10.0).
int OsTypeFromVersion(uint32_t major, uint32_t minor);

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
