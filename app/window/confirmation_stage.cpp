// The confirmation before the update: Next, the AC-power condition and its
// re-check timer. Once confirmed, the flow takes over.
#include "app/window/main_dialog.h"
#include "app/texts/ui_texts.h"
#include "support/app_log.h"
#include "support/environment_rules.h"
#include "support/run_mode.h"

namespace q760 {
namespace {

constexpr UINT_PTR kPowerTimerId = 503;
constexpr UINT kPowerTimerPeriodMs = 500;
constexpr DWORD kViewSettleMs = 100;

}  // namespace

void CFlashOneKeyMFCDlg::OnNext() {
  const RunMode mode = ProcessRunMode();
  if (mode == RunMode::Test || mode == RunMode::Factory) {
    // The button is hidden in these modes; a click that still arrives only
    // shows the progress view.
    SetProgressView(true);
    ::Sleep(kViewSettleMs);
    return;
  }
  // After Cancel, or once the update has started, Next does nothing: not
  // even the power check.
  if (!flow_.NextAllowed()) return;
  if (ConfirmStage != 1 && ConfirmStage != 2) {
    // Nothing to confirm (the start-up stopped short of the warning): no stage
    // can start, so the window stays as it is, Cancel included, and can
    // still be closed.
    APPLOG("Next ignored, ConfirmStage=%d", ConfirmStage);
    return;
  }
  if (!IsACadapterConnected()) {
    ::EnableWindow(Item(IDC_NEXT), FALSE);
    return;
  }
  if (ConfirmStage == 2) ConfirmStage = 3;
  if (PowerTimerActive != 0) {
    ::KillTimer(hwnd_, kPowerTimerId);
    PowerTimerActive = 0;
  }
  if (!flow_.StartUpdate()) return;
  // The progress view hides Next and Cancel: from here on the update runs
  // to its end.
  SetProgressView(true);
  ::Sleep(kViewSettleMs);
}

bool CFlashOneKeyMFCDlg::IsACadapterConnected() {
  SYSTEM_POWER_STATUS status{};
  const bool queryOk = flow_.Settings().powerStatusQuery(&status) != FALSE;
  APPLOG("GetSystemPowerStatus %d", status.ACLineStatus);
  const std::optional<unsigned> battery =
      queryOk ? ReportedBatteryLevel(status.BatteryFlag, status.BatteryLifePercent) : std::nullopt;

  const AcCheckOutcome outcome = DecideAcCheck(queryOk, status.ACLineStatus, battery, PowerTimerActive != 0);
  if (outcome.enableNext) ::EnableWindow(Item(IDC_NEXT), TRUE);
  if (outcome.showNotice) {
    ConfirmStage = 2;
    ShowNotice(UiText(outcome.batteryLow ? IDS_NOTICE_BATTERY_LOW : IDS_NOTICE_AC_POWER));
    ::EnableWindow(Item(IDC_NEXT), FALSE);
  }
  if (outcome.startTimer) {
    PowerTimerActive = 1;
    ::SetTimer(hwnd_, kPowerTimerId, kPowerTimerPeriodMs, nullptr);
  }
  // The adapter's state, as this line has always said, right after the
  // reading it comes from: log readers take the two as a pair. The battery's
  // verdict follows them, once per level, not on every tick of the re-check.
  APPLOG("IsACadapterConnected return %s!", outcome.onAcPower ? "true" : "false!");
  if (battery && battery != loggedBatteryLevel_) {
    if (*battery < kMinimumBatteryPercent) {
      APPLOG("Battery level %u%% is below the %u%% an update needs: Next stays disabled", *battery,
             kMinimumBatteryPercent);
    } else {
      APPLOG("Battery level %u%% is enough (an update needs at least %u%%)", *battery, kMinimumBatteryPercent);
    }
    loggedBatteryLevel_ = battery;
  }
  return outcome.powerOk;
}

void CFlashOneKeyMFCDlg::OnTimer(UINT_PTR id) {
  if (id == kPowerTimerId && ConfirmStage == 2) IsACadapterConnected();
}

}  // namespace q760
