// The dialog's view of the compatibility rule: the rule itself is portable
// (firmware/version_rule); here its verdict lines go to the log.

#include "app/main_dialog.h"
#include "firmware/version_rule.h"
#include "support/app_log.h"

namespace q760 {

namespace {
void LogRuleLine(const std::string& line) { APPLOG("%s", line.c_str()); }
}  // namespace

bool CFlashOneKeyMFCDlg::IsModuleValid() { return q760::IsModuleValid(moduleInfo.ModuleID, LogRuleLine); }

bool CFlashOneKeyMFCDlg::IsFWNewerThanInDevice() {
  return IsFwNewer(moduleInfo.FwVersion, flsInfo.FlsVersion, LogRuleLine);
}

}  // namespace q760
