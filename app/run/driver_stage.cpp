// The driver stage's thread: the flash-mode driver installed from the work
// folder, then the download stage. The failures here end the process
// directly, without the common exit route.
#include "app/run/exit_point.h"
#include "app/run/update_flow.h"
#include "support/app_log.h"
#include "support/waits.h"

namespace q760 {
void UpdateFlow::InstallFlashDriver() {
  const DriverInstallOutcome outcome =
      driver_.InstallFlashDriver(run_.WorkFolder, run_.settings.driverWaitLimitSeconds,
                                 run_.settings.driverInstallerLimitMs, run_.Is64BitWindows);
  if (outcome != DriverInstallOutcome::Installed) port_->ShowUpdateFailed();
  switch (outcome) {
    case DriverInstallOutcome::InstallerNotStarted:
      APPLOG("Fail to install driver (dpinst.exe not execute), exit=12 !");
      EndRun(ExitCode::DriverInstallerStartFailed, ExitWay::Direct);
    case DriverInstallOutcome::UserAborted:
      APPLOG("User abort driver install. exit=13");
      EndRun(ExitCode::DriverInstallAborted, ExitWay::Direct);
    case DriverInstallOutcome::NotListed:
      APPLOG("Can not find flashloader driver within 50s, eixt=14!");
      ::Sleep(kFailurePauseMs);
      EndRun(ExitCode::DriverNotFound, ExitWay::Direct);
    case DriverInstallOutcome::Installed:
      break;
  }
  APPLOG("To start download process ");
  PostStage(NextStage::Download);
}

void UpdateFlow::UnInstallDriverFuc() {
  const DriverRemovalOutcome outcome =
      driver_.UnInstallDriverFuc(run_.WorkFolder, run_.settings.driverInstallerLimitMs, run_.Is64BitWindows);
  if (!outcome.installerStarted) {
    APPLOG("Fail to uninstall driver (dpinst.exe not execute), errorCode=%d. exit=20", static_cast<int>(outcome.error));
    EndRun(ExitCode::DriverUninstallFailed, ExitWay::Direct);
  }
}

}  // namespace q760
