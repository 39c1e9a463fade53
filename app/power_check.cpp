// The AC-power condition before the update, and its re-check timer.
#include "app/main_dialog.h"
#include "support/app_log.h"
#include "support/environment_rules.h"

namespace q760 {
namespace {

constexpr UINT_PTR kPowerTimerId = 503;
constexpr UINT kPowerTimerPeriodMs = 500;

constexpr const wchar_t kAcNoticeText[] =
    L"\r\nThis process requires power to avoid an accidental power-off during an update.\r\nConnect the AC adapter "
    L"to the system. ";

}  // namespace

bool CFlashOneKeyMFCDlg::IsACadapterConnected() {
  SYSTEM_POWER_STATUS status{};
  const bool queryOk = powerStatusQuery(&status) != FALSE;
  APPLOG("GetSystemPowerStatus %d", status.ACLineStatus);

  const AcCheckOutcome outcome = DecideAcCheck(queryOk, status.ACLineStatus, PowerTimerActive != 0);
  if (outcome.enableNext) ::EnableWindow(Item(IDC_NEXT), TRUE);
  if (outcome.showNotice) {
    ConfirmStage = 2;
    ShowNotice(kAcNoticeText);
    ::EnableWindow(Item(IDC_NEXT), FALSE);
  }
  if (outcome.startTimer) {
    PowerTimerActive = 1;
    ::SetTimer(hwnd_, kPowerTimerId, kPowerTimerPeriodMs, nullptr);
  }
  APPLOG("IsACadapterConnected return %s!", outcome.onAcPower ? "true" : "false!");
  return outcome.onAcPower;
}

void CFlashOneKeyMFCDlg::OnTimer(UINT_PTR id) {
  if (id == kPowerTimerId && ConfirmStage == 2) IsACadapterConnected();
}

}  // namespace q760
