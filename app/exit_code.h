#pragma once

namespace q760 {

// Every terminal outcome has its own number: callers (a factory line, the
// update system, the companion service) read nothing else.
enum class ExitCode : int {
  Completed = 0,
  AlreadyRunning = 1,
  BadCommandLine = 2,
  NotAdministrator = 3,
  NoValidDevice = 4,
  UnsupportedOs = 5,
  FlsToolStartFailed = 6,
  NoUpdateNeeded = 7,
  WorkFolderFailed = 8,
  DeviceOpenFailed = 9,
  Cancelled = 10,
  NoFlsInfo = 11,
  DriverInstallerStartFailed = 12,
  DriverInstallAborted = 13,
  DriverNotFound = 14,
  PipeFailed = 15,
  DownloadToolStartFailed = 16,
  DownloadFailed = 17,
  VerifyFailed = 18,
  VerifyDeviceMissing = 19,
  DriverUninstallFailed = 20,
  WindowClosed = 21,
};

constexpr int ToInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace q760
