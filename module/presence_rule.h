#pragma once

#include <string>

namespace q760 {

// The module under its maker's own USB vendor and product ID.
constexpr const wchar_t* kMakerHardwareId = L"VID_7E3A&PID_0002";

// True when the device instance ID, compared in upper case, contains the
// maker's hardware ID anywhere ("usb\vid_7e3a&pid_0002\..." matches too).
bool IsMakerModuleInstance(const std::wstring& instanceId);

}  // namespace q760
