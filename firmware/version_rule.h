#pragma once

// Decides whether the attached module is the model this package serves and
// whether the carried firmware is a newer build of the module's firmware line.
// Pure functions of strings; the verdict lines go to a caller-supplied sink so
// that the dialog can forward them to the application log.

#include <cstdint>
#include <functional>
#include <string>

namespace q760 {

// Receives one finished, 8-bit log line (no record prefix, no newline).
using RuleLogSink = std::function<void(const std::string& line)>;

// A firmware version such as "AB12.01.0103.05_T02_NAND", cut from its right
// end at ".": front "AB12.01", third segment 0x103, fourth-front 5 and
// fourth-end 2. Missing separators give an empty front and third segment.
struct FwVersion {
  std::wstring front;        // compared as text, ignoring ASCII case
  int32_t third = 0;         // hexadecimal
  int32_t fourthFront = 0;   // hexadecimal, text before "_T"
  int32_t fourthEnd = 0;     // hexadecimal, text after "_T"; 0 without "_T"
};

// Reads text the way the C run time's wcstol(text, nullptr, 16) does on
// Windows, where long is 32 bits: leading white space, an optional sign, an
// optional 0x/0X prefix, then hexadecimal digits up to the first other
// character. No digits reads as 0; out-of-range values are clamped.
int32_t ReadHex32(const std::wstring& text);

FwVersion ParseFwVersion(const std::wstring& version);

// True when the fronts are equal ignoring the case of ASCII letters.
bool SameFirmwareLine(const FwVersion& device, const FwVersion& carried);

// True when the model ID names the Q760 (case-sensitive, anywhere).
bool IsModuleValid(const std::wstring& moduleId);
// Same check, also writing its verdict line to `log`.
bool IsModuleValid(const std::wstring& moduleId, const RuleLogSink& log);

// True when `carried` is of the same firmware line as `device` and strictly
// newer: a greater third segment; on a tie a greater fourth-front; on a
// further tie a greater fourth-end. Writes its verdict lines to `log` (which
// may be empty).
bool IsFwNewer(const std::wstring& device, const std::wstring& carried,
               const RuleLogSink& log);

// Wide text as the log's %ws fill shows it: ASCII characters pass unchanged,
// every other character becomes '?'; the text ends at the first NUL.
std::string NarrowForLog(const std::wstring& text);

}  // namespace q760
