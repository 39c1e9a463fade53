// The flash-mode driver: whether Windows has it, its installation from the
// work folder, and its removal after a verified update.
#include "flashing/flash_driver.h"

#include <ctime>

#include "firmware/payload_check.h"
#include "flashing/driver_installer.h"
#include "support/environment_checks.h"
#include "flashing/driver_rules.h"
#include "flashing/driver_scan.h"
#include "support/app_log.h"

namespace q760 {
namespace {

constexpr DWORD kDriverPollPauseMs = 50;

std::wstring LoggedInfPrefix(const std::wstring& infFolder) { return infFolder + L"oem"; }

void LogInstallerEnded(DWORD limitMs) {
  APPLOG("The driver installer did not end within %u s; it was ended with everything it started.",
         static_cast<unsigned>(limitMs / 1000));
}

}  // namespace

bool FlashDriver::CheckFlashUsbDriver() {
  APPLOG("To check flashusb driver ");
  const std::wstring infFolder = InstalledInfFolderOfThisSystem();
  APPLOG("System oem Path = %ws", LoggedInfPrefix(infFolder).c_str());
  if (const auto driver = FindInstalledFlashDriver(infFolder)) {
    APPLOG("Find driver:%ws, Version:%ws, InfName:%ws", driver->manufacturer.c_str(), driver->driverVer.c_str(),
           driver->infPath.c_str());
    return true;
  }
  APPLOG("No FlashUSB driver installed!");
  return false;
}

bool FlashDriver::FindFlashUsbDriver() {
  const std::wstring infFolder = InstalledInfFolderOfThisSystem();
  APPLOG("System oem Path = %ws", LoggedInfPrefix(infFolder).c_str());
  const auto driver = FindInstalledFlashDriver(infFolder);
  if (!driver) return false;
  APPLOG("Find driver:%ws, Version:%ws", driver->manufacturer.c_str(), driver->driverVer.c_str());
  return true;
}

DriverInstallOutcome FlashDriver::InstallFlashDriver(const std::wstring& workFolder, int waitLimitSeconds,
                                                     DWORD installerLimitMs, bool windows64) {
  APPLOG("Load driver to begin");
  const std::wstring installer = workFolder + kDriverInstallerName;
  APPLOG("Exe Name:%ws", installer.c_str());

  // The installer and the package it installs, as written, held until the
  // installer has ended.
  HeldPayload payload = HoldPayloadFor(PayloadChild::DriverInstaller, workFolder, windows64);
  if (!payload.identical) return DriverInstallOutcome::InstallerNotStarted;
  InstallerStart started = StartDriverInstaller(installer, DriverInstallParameters(), workFolder);
  if (!started.started) return DriverInstallOutcome::InstallerNotStarted;
  const InstallerEnd end = WaitForInstallerExit(started, installerLimitMs);
  const DWORD exitCode = end.exitCode;
  payload.held.clear();
  if (end.overLimit) LogInstallerEnded(installerLimitMs);
  APPLOG("Install Driver exit , exitCode=%d.", static_cast<int>(exitCode));
  switch (ClassifyInstallerExit(exitCode)) {
    case InstallerExit::Installed:
      APPLOG("Install Driver success!");
      break;
    case InstallerExit::UserAborted:
      return DriverInstallOutcome::UserAborted;
    case InstallerExit::Other:
      break;  // whether Windows lists the driver decides
  }

  // Windows lists the driver only once it has registered its copy of the INF.
  const std::time_t begin = std::time(nullptr);
  const ULONGLONG steadyBegin = ::GetTickCount64();
  APPLOG("beginTime=%d.", static_cast<int>(begin));
  while (!FindFlashUsbDriver()) {
    if (DriverWaitOver(static_cast<long long>(std::time(nullptr) - begin), ::GetTickCount64() - steadyBegin,
                       waitLimitSeconds)) {
      return DriverInstallOutcome::NotListed;
    }
    ::Sleep(kDriverPollPauseMs);
  }
  APPLOG("Driver Is Installed success.");
  return DriverInstallOutcome::Installed;
}

DriverRemovalOutcome FlashDriver::UnInstallDriverFuc(const std::wstring& workFolder, DWORD installerLimitMs,
                                                     bool windows64) {
  APPLOG("UnInstallDriverFuc Enter.");
  const std::wstring installer = workFolder + kDriverInstallerName;
  DriverRemovalOutcome outcome;
  HeldPayload payload = HoldPayloadFor(PayloadChild::DriverInstaller, workFolder, windows64);
  if (!payload.identical) {
    outcome.installerStarted = false;
    outcome.error = kErrorInvalidImageHash;
    return outcome;
  }
  InstallerStart started = StartDriverInstaller(installer, DriverRemovalParameters(workFolder), workFolder);
  if (!started.started) {
    outcome.installerStarted = false;
    outcome.error = started.error;
    return outcome;
  }
  const InstallerEnd end = WaitForInstallerExit(started, installerLimitMs);
  const DWORD exitCode = end.exitCode;
  if (end.overLimit) LogInstallerEnded(installerLimitMs);
  APPLOG("UnInstall Driver  exit,exitCode=%d.", static_cast<int>(exitCode));
  APPLOG("UnInstallDriverFuc Done.");
  return outcome;
}

}  // namespace q760
