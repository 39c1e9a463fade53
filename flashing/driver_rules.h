#pragma once

// Decisions of the flash driver's check, installation and removal that need
// no Windows: which installed INFs the check opens and in which order, what
// marks the flash driver, the installer's parameters, how its exit code is
// read and when the wait for Windows to list the driver is over.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q760 {

// The text the first line of the flash driver's [Manufacturer] section holds
// (case-sensitive).
inline constexpr wchar_t kFlashDriverMark[] = L"IMC_FLASH";
inline constexpr wchar_t kDriverInstallerName[] = L"dpinst.exe";
inline constexpr wchar_t kDriverInfName[] = L"FlashUSB.inf";

// The folder where Windows keeps installed INFs ("<windows>\inf\"), from the
// Windows directory; "C:\windows\inf\" when that could not be had (empty).
std::wstring InstalledInfFolder(const std::wstring& windowsDirectory);

// N of a file name "oemN.inf" (any letter case, N decimal digits only);
// nothing for any other name.
std::optional<unsigned long> OemInfNumber(std::wstring_view fileName);

// The installed INFs among `fileNames`, in the order the check opens them:
// by N, whatever N is. Windows numbers its copies upwards without bound, so
// on a machine with many drivers the flash driver may sit far above oem299.
std::vector<std::wstring> OemInfScanOrder(const std::vector<std::wstring>& fileNames);

// Whether an INF is of class USB, from the Class and ClassGuid values of
// its [Version] section: Class names it (any letter case); without Class,
// ClassGuid is the USB class's GUID. The same rule as Windows applies when
// an INF is opened for a class; Wine opens every INF whatever class is asked.
bool IsUsbClassInf(std::wstring_view classText, std::wstring_view classGuidText);

// Whether the text of an INF's first [Manufacturer] line names the flash driver.
bool IsFlashDriverManufacturer(std::wstring_view firstLineText);

// The installer's parameters: install, and remove the driver installed from
// the INF in `workFolder` (which ends in a backslash). The INF's path is
// quoted when it holds a blank: the work folder lies under the user's
// temporary folder, whose path holds a space for many user names.
std::wstring DriverInstallParameters();
std::wstring DriverRemovalParameters(const std::wstring& workFolder);

enum class InstallerExit {
  Installed,    // 256
  UserAborted,  // 1223: the user refused
  Other,        // anything else: the wait for the driver decides
};
InstallerExit ClassifyInstallerExit(unsigned long exitCode);

inline constexpr int kDriverWaitLimitSeconds = 50;

// After the installer, Windows is polled for the driver. Elapsed time is
// counted in whole seconds of the clock from the start: at `limitSeconds` or
// fewer the poll goes on, from one more second on the driver counts as not
// found. The clock may be set back meanwhile (a time sync early after
// start-up), which would hold the poll until it caught up again; so the wait
// also ends once `steadyElapsedMs`, from a clock nobody sets, has passed the
// longest the rule can take (limit + 1 whole seconds starting late in a
// second, so limit + 2).
bool DriverWaitOver(long long elapsedSeconds, unsigned long long steadyElapsedMs,
                    int limitSeconds = kDriverWaitLimitSeconds);

}  // namespace q760
