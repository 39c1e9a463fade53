#include "support/environment_rules.h"

namespace q760 {

int OsTypeFromVersion(uint32_t major, uint32_t minor) {
  // 64-bit sum: no pair of 32-bit numbers can wrap around to look old.
  const uint64_t sum = uint64_t{major} + minor;
  if (sum < 7) return kOsOlderThanWindows7;
  if (sum == 7) return kOsWindows7;
  return kOsWindows8OrLater;
}

std::optional<unsigned> ReportedBatteryLevel(uint8_t batteryFlag, uint8_t batteryLifePercent) {
  constexpr uint8_t kNoSystemBattery = 128;
  constexpr uint8_t kUnknownStatus = 255;
  if (batteryFlag == kUnknownStatus || (batteryFlag & kNoSystemBattery) != 0) return std::nullopt;
  if (batteryLifePercent > 100) return std::nullopt;
  return batteryLifePercent;
}

AcCheckOutcome DecideAcCheck(bool queryOk, uint8_t acLineStatus, std::optional<unsigned> batteryLevel,
                             bool powerTimerActive) {
  AcCheckOutcome outcome;
  if (!queryOk) return outcome;
  outcome.onAcPower = acLineStatus == 1;
  const bool batteryLow = batteryLevel && *batteryLevel < kMinimumBatteryPercent;
  if (outcome.onAcPower && !batteryLow) {
    outcome.powerOk = true;
    outcome.enableNext = powerTimerActive;
    return outcome;
  }
  outcome.showNotice = true;
  // Without the adapter its notice comes first: the battery cannot charge.
  outcome.batteryLow = outcome.onAcPower;
  outcome.startTimer = !powerTimerActive;
  return outcome;
}

}  // namespace q760
