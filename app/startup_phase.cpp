// The start-up gates, run while the window is created and still hidden:
// every failure ends the process before the user sees anything.
#include <cstdlib>

#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "support/environment_rules.h"

namespace q760 {

BOOL CFlashOneKeyMFCDlg::OnInitDialog() {
  // 1. The controls the window drives by object.
  statusLine = Item(IDC_STATUS_LINE);
  outputBox = Item(IDC_OUTPUT_BOX);
  progressBar = Item(IDC_PROGRESS);
  logButton = Item(IDC_LOG_BUTTON);

  // 2.-3.
  SetProgramIcons();
  APPLOG("....Application Begin....");

  // 4. Administrators only.
  if (!IsUserAdministrator()) {
    APPLOG("[error]Current user has no administrator privileges. exit=3");
    std::exit(ToInt(ExitCode::NotAdministrator));
  }
  APPLOG("[ok]Current user has administrator rights.");

  // 5.-6.
  EnlargeFonts();
  ArrangePictures();

  // 7. The module must be there.
  GetDeviceHardID();
  if (DeviceHardID.empty()) {
    APPLOG("No device connected.exit=4");
    std::exit(ToInt(ExitCode::NoValidDevice));
  }

  // 8. Chooses the payload set.
  Is64BitWindows = IsNativeWindows64();

  // 9. Windows 8 or later.
  OsType = GetOsType();
  APPLOG("OS type = %d ,(win7==1,win8orlater == 2) !", OsType);
  if (OsType != kOsWindows8OrLater) {
    APPLOG("The Operator System does not support.exit=5");
    std::exit(ToInt(ExitCode::UnsupportedOs));
  }

  return TRUE;
}

}  // namespace q760
