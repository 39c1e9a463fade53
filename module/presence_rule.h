#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace q760 {

// The module under its maker's own USB vendor and product ID.
constexpr const wchar_t* kMakerHardwareId = L"VID_7E3A&PID_0002";

// True when the device instance ID, compared in upper case, contains the
// maker's hardware ID anywhere ("usb\vid_7e3a&pid_0002\..." matches too).
bool IsMakerModuleInstance(const std::wstring& instanceId);

// Which of `wanted` (hardware IDs as a driver package names them, e.g.
// "USB\VID_7E3A&PID_0F10") a device carries, letter case ignored: one of
// its own hardware IDs equals it, or its instance ID's device part (the
// instance ID up to its last backslash) does: on Windows that is one of the
// hardware IDs too, and it stands in when they cannot be read. Whole IDs only: "...&PID_0F10" does not match a
// device "...&PID_0F101" nor one with a revision "...&PID_0F10&REV_0100"
// alone. The index of the first of `wanted` that matches, or nothing.
std::optional<size_t> MatchingHardwareId(const std::wstring& instanceId,
                                         const std::vector<std::wstring>& deviceHardwareIds,
                                         const std::vector<std::wstring>& wanted);

}  // namespace q760
