#pragma once

// The flash-mode driver: whether Windows has it, its installation from the
// work folder and its removal. Each operation runs on the caller's thread
// and returns its outcome; the caller decides what follows.

#include <windows.h>

#include <string>

namespace q760 {

enum class DriverInstallOutcome {
  Installed,            // Windows lists the driver
  InstallerNotStarted,  // the installer could not be started
  UserAborted,          // the user refused the installation
  NotListed,            // Windows did not list the driver within the limit
};

struct DriverRemovalOutcome {
  bool installerStarted = true;
  DWORD error = 0;  // the system error code when the installer did not start
};

class FlashDriver {
 public:
  // Whether the flash-mode driver is installed (with the driver's line in
  // the log).
  bool CheckFlashUsbDriver();
  // The same scan for the installation's polling, with a shorter line.
  bool FindFlashUsbDriver();
  // Runs the installer from `workFolder` (ending in a backslash), for up to
  // `installerLimitMs` (then it is ended, as after its own end the wait for
  // the driver decides), then waits up to `waitLimitSeconds` whole seconds
  // for Windows to list the driver.
  // `windows64` is the run's own answer, which chose the set written there:
  // the installer and package are checked against that set's resources.
  DriverInstallOutcome InstallFlashDriver(const std::wstring& workFolder, int waitLimitSeconds, DWORD installerLimitMs,
                                          bool windows64);
  // Runs the installer's removal of the driver installed from `workFolder`,
  // for up to `installerLimitMs` (then it is ended and the run goes on).
  DriverRemovalOutcome UnInstallDriverFuc(const std::wstring& workFolder, DWORD installerLimitMs, bool windows64);
};

}  // namespace q760
