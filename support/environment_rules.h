#pragma once

#include <cstdint>
#include <optional>

namespace q760 {

// The Windows generation, from the version numbers the system reports.
constexpr int kOsOlderThanWindows7 = 0;
constexpr int kOsWindows7 = 1;
constexpr int kOsWindows8OrLater = 2;

// Adds major and minor: below 7 is older than Windows 7 (5.1, 6.0), exactly
// 7 is Windows 7 (6.1, but 5.2 too), above 7 is Windows 8 or later
// (6.2, 6.3, 10.0).
int OsTypeFromVersion(uint32_t major, uint32_t minor);

// The least battery level an update starts with, on AC power too: a cord
// pulled during the flash then still leaves the notebook running on its
// battery until the module holds working firmware again.
constexpr unsigned kMinimumBatteryPercent = 10;

// The battery's level when Windows reports a battery and its level: a
// BatteryFlag without the "no system battery" bit (128; 255 is unknown) and
// a BatteryLifePercent of at most 100 (255 is unknown). Nothing otherwise:
// the decision is then the AC adapter's alone.
std::optional<unsigned> ReportedBatteryLevel(uint8_t batteryFlag, uint8_t batteryLifePercent);

// What the power check before the update does with one power-status reading.
struct AcCheckOutcome {
  bool powerOk = false;     // the check's result: the update may start
  bool onAcPower = false;   // the adapter alone, as its log line says
  bool enableNext = false;  // power is good again while the re-check timer runs
  bool showNotice = false;  // notice view with the power notice, ConfirmStage 2, Next disabled
  bool batteryLow = false;  // the notice is the battery's (the adapter is there)
  bool startTimer = false;  // first time the power is found wanting
};

// ACLineStatus: 0 offline, 1 online, 255 unknown (treated as offline). A
// reading that failed counts as no AC power but changes nothing on screen.
// `batteryLevel` as ReportedBatteryLevel gives it: below
// kMinimumBatteryPercent the update waits, on AC power too.
AcCheckOutcome DecideAcCheck(bool queryOk, uint8_t acLineStatus, std::optional<unsigned> batteryLevel,
                             bool powerTimerActive);

}  // namespace q760
