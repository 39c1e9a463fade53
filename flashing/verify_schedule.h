#pragma once

// When the verification asks the module whether it is back: by whole elapsed
// seconds, at most once a second, the first time in second 3 (after more than
// 3000 ms) and never after 30000 ms. Fed elapsed milliseconds; no clock here.

#include <cstdint>

namespace q760 {

class VerifySchedule {
 public:
  static constexpr uint32_t kQuietMs = 3000;   // no check up to here
  static constexpr uint32_t kLimitMs = 30000;  // give up once past this

  enum class Step { Wait, Check, GiveUp };

  // What to do now, `elapsedMs` after the start. A Check is handed out once
  // per whole second; the caller makes it before asking again.
  Step Next(uint32_t elapsedMs);
  // How long the caller may sleep, from `elapsedMs`, before Next can say
  // anything else than Wait (at least 1).
  uint32_t SleepMs(uint32_t elapsedMs) const;

 private:
  int64_t lastCheckedSecond_ = -1;
};

}  // namespace q760
