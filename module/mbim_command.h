#pragma once

// What the module's AT device service expects: its ID, the command that
// carries an AT command, and the two reset commands with their exact lengths.

namespace q760 {

inline constexpr wchar_t kAtDeviceServiceId[] = L"{ffffffff-abca-4b11-a4e2-f2fc87f94488}";
inline constexpr unsigned long kAtCommandId = 1;

// "at+cfun=15" with its terminating zero byte.
inline constexpr char kCfunResetCommand[] = "at+cfun=15";
inline constexpr unsigned long kCfunResetCommandLength = 11;
// "at@xl1:sw_reset()\r\n" without a zero byte.
inline constexpr char kSwResetCommand[] = "at@xl1:sw_reset()\r\n";
inline constexpr unsigned long kSwResetCommandLength = 19;

inline constexpr unsigned long kMaxResetCommandLength = 20;

static_assert(sizeof kCfunResetCommand == kCfunResetCommandLength, "zero byte included");
static_assert(sizeof kSwResetCommand == kSwResetCommandLength + 1, "zero byte left out");
static_assert(kSwResetCommandLength <= kMaxResetCommandLength && kCfunResetCommandLength <= kMaxResetCommandLength);

}  // namespace q760
