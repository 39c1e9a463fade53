#include "support/environment_rules.h"

namespace q760 {

int OsTypeFromVersion(uint32_t major, uint32_t minor) {
  // 64-bit sum: no pair of 32-bit numbers can wrap around to look old.
  const uint64_t sum = uint64_t{major} + minor;
  if (sum < 7) return kOsOlderThanWindows7;
  if (sum == 7) return kOsWindows7;
  return kOsWindows8OrLater;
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
