#include "flashing/verify_schedule.h"

namespace q760 {

VerifySchedule::Step VerifySchedule::Next(uint32_t elapsedMs) {
  if (elapsedMs > kLimitMs) return Step::GiveUp;
  if (elapsedMs <= kQuietMs) return Step::Wait;
  const int64_t second = elapsedMs / 1000;
  if (second == lastCheckedSecond_) return Step::Wait;
  lastCheckedSecond_ = second;
  return Step::Check;
}

uint32_t VerifySchedule::SleepMs(uint32_t elapsedMs) const {
  if (elapsedMs > kLimitMs) return 1;
  if (elapsedMs <= kQuietMs) return kQuietMs + 1 - elapsedMs;
  const int64_t second = elapsedMs / 1000;
  if (second != lastCheckedSecond_) return 1;
  int64_t next = (second + 1) * 1000;
  if (next > kLimitMs) next = kLimitMs + 1;
  return static_cast<uint32_t>(next - elapsedMs);
}

}  // namespace q760
