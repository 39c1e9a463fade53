#pragma once

// The compatibility rule (firmware/version_rule) with its verdict lines in
// the program's log.

#include <string>

namespace q760 {

// The module's model is the one this package serves.
bool CheckModuleValid(const std::wstring& moduleId);
// The carried firmware is a newer build of the module's firmware line.
bool IsFWNewerThanInDevice(const std::wstring& deviceVersion, const std::wstring& carriedVersion);

}  // namespace q760
