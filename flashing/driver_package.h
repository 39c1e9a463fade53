#pragma once

// What the carried flash driver package says about the module in download
// mode: the USB identity it has there is the one the package's INF serves.

#include <windows.h>

#include <string>
#include <vector>

namespace q760 {

// The hardware IDs that the carried flash driver's INF (of the 64-bit or the
// 32-bit set) serves on this machine's native architecture, read from the
// resources of `program` (nullptr: this program). Empty when the INF is
// missing or serves nothing here.
std::vector<std::wstring> CarriedFlashModeIds(bool windows64, HMODULE program = nullptr);

}  // namespace q760
