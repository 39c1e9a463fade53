#pragma once

// How the module's AT port is recognised among the present devices and how
// its name becomes a device path. Portable; the device enumeration itself is
// Win32 code.

#include <string>

namespace q760 {

// Instance IDs are compared in upper case, so a lower-case ID still matches.
std::wstring UpperAscii(std::wstring text);

// True for the customer-branded module IDs whose COM ports may carry AT.
bool IsCustomerModuleInstance(const std::wstring& instanceId);

// True when the friendly name marks the AT port ("PC UI", case-sensitive).
bool IsAtPortFriendlyName(const std::wstring& friendlyName);

// The text between the first "(" and the last ")" of the friendly name:
// "Q760 PC UI Interface (COM5)" gives COM5. Empty without both marks, or
// when the last ")" comes before the first "(".
std::wstring PortNameFromFriendlyName(const std::wstring& friendlyName);

// The path to open for a COM port name: COM1 to COM9 as they are, longer
// names in the "\\.\COM12" form. Empty when the path would be longer than
// 15 characters, which no port name that discovery yields comes near.
std::wstring ComDevicePath(const std::wstring& portName);

}  // namespace q760
