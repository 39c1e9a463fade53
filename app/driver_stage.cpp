// The flash-mode driver: whether Windows has it, its installation from the
// work folder on the driver thread, and its removal by the finishing stage.
// The failures here end the process directly, without the common exit route.
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "flashing/driver_installer.h"
#include "flashing/driver_rules.h"
#include "flashing/driver_scan.h"
#include "support/app_log.h"

namespace q760 {
namespace {

constexpr DWORD kDriverPollPauseMs = 50;
constexpr DWORD kFailurePauseMs = 3000;

std::wstring LoggedInfPrefix(const std::wstring& infFolder) { return infFolder + L"oem"; }

}  // namespace

bool CFlashOneKeyMFCDlg::CheckFlashUsbDriver() {
  APPLOG("To check flashusb driver ");
  FlashDriverPreinstalled = false;
  const std::wstring infFolder = InstalledInfFolderOfThisSystem();
  APPLOG("System oem Path = %ws", LoggedInfPrefix(infFolder).c_str());
  if (const auto driver = FindInstalledFlashDriver(infFolder)) {
    APPLOG("Find driver:%ws, Version:%ws, InfName:%ws", driver->manufacturer.c_str(), driver->driverVer.c_str(),
           driver->infPath.c_str());
    FlashDriverPreinstalled = true;
  } else {
    APPLOG("No FlashUSB driver installed!");
  }
  return FlashDriverPreinstalled;
}

bool CFlashOneKeyMFCDlg::FindFlashUsbDriver() {
  const std::wstring infFolder = InstalledInfFolderOfThisSystem();
  APPLOG("System oem Path = %ws", LoggedInfPrefix(infFolder).c_str());
  const auto driver = FindInstalledFlashDriver(infFolder);
  if (!driver) return false;
  APPLOG("Find driver:%ws, Version:%ws", driver->manufacturer.c_str(), driver->driverVer.c_str());
  return true;
}

void CFlashOneKeyMFCDlg::InstallFlashDriver() {
  APPLOG("Load driver to begin");
  const std::wstring installer = WorkFolder + kDriverInstallerName;
  APPLOG("Exe Name:%ws", installer.c_str());

  const InstallerStart started = StartDriverInstaller(installer, DriverInstallParameters(), WorkFolder);
  if (!started.started) {
    APPLOG("Fail to install driver (dpinst.exe not execute), exit=12 !");
    std::exit(ToInt(ExitCode::DriverInstallerStartFailed));
  }
  const DWORD exitCode = WaitForInstallerExit(started);
  APPLOG("Install Driver exit , exitCode=%d.", static_cast<int>(exitCode));
  switch (ClassifyInstallerExit(exitCode)) {
    case InstallerExit::Installed:
      APPLOG("Install Driver success!");
      break;
    case InstallerExit::UserAborted:
      APPLOG("User abort driver install. exit=13");
      std::exit(ToInt(ExitCode::DriverInstallAborted));
    case InstallerExit::Other:
      break;  // whether Windows lists the driver decides
  }

  // Windows lists the driver only once it has registered its copy of the INF.
  const std::time_t begin = std::time(nullptr);
  const ULONGLONG steadyBegin = ::GetTickCount64();
  APPLOG("beginTime=%d.", static_cast<int>(begin));
  while (!FindFlashUsbDriver()) {
    if (DriverWaitOver(static_cast<long long>(std::time(nullptr) - begin), ::GetTickCount64() - steadyBegin,
                       driverWaitLimitSeconds)) {
      APPLOG("Can not find flashloader driver within 50s, eixt=14!");
      ::Sleep(kFailurePauseMs);
      std::exit(ToInt(ExitCode::DriverNotFound));
    }
    ::Sleep(kDriverPollPauseMs);
  }
  APPLOG("Driver Is Installed success.");
  APPLOG("To start download process ");
  ::PostMessageW(GetSafeHwnd(), WM_START_DOWNLOAD, 0, 0);
}

void CFlashOneKeyMFCDlg::UnInstallDriverFuc() {
  APPLOG("UnInstallDriverFuc Enter.");
  const std::wstring installer = WorkFolder + kDriverInstallerName;
  const InstallerStart started = StartDriverInstaller(installer, DriverRemovalParameters(WorkFolder), WorkFolder);
  if (!started.started) {
    APPLOG("Fail to uninstall driver (dpinst.exe not execute), errorCode=%d. exit=20", static_cast<int>(started.error));
    std::exit(ToInt(ExitCode::DriverUninstallFailed));
  }
  const DWORD exitCode = WaitForInstallerExit(started);
  APPLOG("UnInstall Driver  exit,exitCode=%d.", static_cast<int>(exitCode));
  APPLOG("UnInstallDriverFuc Done.");
}

}  // namespace q760
