#pragma once

// Looks through the INFs Windows keeps for installed drivers for the flash
// driver: an INF of class "usb" whose first [Manufacturer] line holds the
// flash driver's mark.

#include <windows.h>

#include <optional>
#include <string>

namespace q760 {

struct InstalledFlashDriver {
  std::wstring manufacturer;  // text of the first [Manufacturer] line
  std::wstring driverVer;     // text of [Version] DriverVer
  std::wstring infPath;
};

// "<windows>\inf\", where Windows keeps the INFs of installed drivers.
std::wstring InstalledInfFolderOfThisSystem();

// Opens every oemN.inf of `infFolder` in the order of N and returns the
// first that is the flash driver.
std::optional<InstalledFlashDriver> FindInstalledFlashDriver(const std::wstring& infFolder);

}  // namespace q760
