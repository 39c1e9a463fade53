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
  // -Check only: the carried firmware applies; a module in download mode
  // that an unattended run would finish from the journal's entry.
  UpdateAvailable = 22,
  InterruptedUpdate = 23,
  // The firmware was written and verified, but the module's function (its
  // radio, its SIM) did not come back as it was before the reset.
  ModuleFunctionNotBack = 24,
};

constexpr int ToInt(ExitCode code) { return static_cast<int>(code); }

// The code's name as above: fleet software reads it in the result file.
constexpr const char* ExitCodeName(ExitCode code) {
  switch (code) {
    case ExitCode::Completed: return "Completed";
    case ExitCode::AlreadyRunning: return "AlreadyRunning";
    case ExitCode::BadCommandLine: return "BadCommandLine";
    case ExitCode::NotAdministrator: return "NotAdministrator";
    case ExitCode::NoValidDevice: return "NoValidDevice";
    case ExitCode::UnsupportedOs: return "UnsupportedOs";
    case ExitCode::FlsToolStartFailed: return "FlsToolStartFailed";
    case ExitCode::NoUpdateNeeded: return "NoUpdateNeeded";
    case ExitCode::WorkFolderFailed: return "WorkFolderFailed";
    case ExitCode::DeviceOpenFailed: return "DeviceOpenFailed";
    case ExitCode::Cancelled: return "Cancelled";
    case ExitCode::NoFlsInfo: return "NoFlsInfo";
    case ExitCode::DriverInstallerStartFailed: return "DriverInstallerStartFailed";
    case ExitCode::DriverInstallAborted: return "DriverInstallAborted";
    case ExitCode::DriverNotFound: return "DriverNotFound";
    case ExitCode::PipeFailed: return "PipeFailed";
    case ExitCode::DownloadToolStartFailed: return "DownloadToolStartFailed";
    case ExitCode::DownloadFailed: return "DownloadFailed";
    case ExitCode::VerifyFailed: return "VerifyFailed";
    case ExitCode::VerifyDeviceMissing: return "VerifyDeviceMissing";
    case ExitCode::DriverUninstallFailed: return "DriverUninstallFailed";
    case ExitCode::WindowClosed: return "WindowClosed";
    case ExitCode::UpdateAvailable: return "UpdateAvailable";
    case ExitCode::InterruptedUpdate: return "InterruptedUpdate";
    case ExitCode::ModuleFunctionNotBack: return "ModuleFunctionNotBack";
  }
  return "";
}

}  // namespace q760
