// The update phase on the window's side: Next with the AC-power gate, and the
// handlers of the private messages that start each stage's thread.
#include <windows.h>

#include <commctrl.h>

#include "app/main_dialog.h"
#include "app/run_mode.h"
#include "app/status_texts.h"
#include "support/app_log.h"

namespace q760 {
namespace {

constexpr UINT_PTR kPowerTimerId = 503;
constexpr DWORD kViewSettleMs = 100;

DWORD WINAPI DriverThread(LPVOID dialog) {
  static_cast<CFlashOneKeyMFCDlg*>(dialog)->InstallFlashDriver();
  return 0;
}

}  // namespace

EXECUTION_STATE WINAPI CFlashOneKeyMFCDlg::RequestExecutionState(EXECUTION_STATE flags) {
  const EXECUTION_STATE previous = ::SetThreadExecutionState(flags);
  APPLOG("SetThreadExecutionState 0x%08lX, previous 0x%08lX", static_cast<unsigned long>(flags),
         static_cast<unsigned long>(previous));
  return previous;
}

void CFlashOneKeyMFCDlg::OnNext() {
  const RunMode mode = ProcessRunMode();
  if (mode == RunMode::Test || mode == RunMode::Factory) {
    // The button is hidden in these modes; a click that still arrives only
    // shows the progress view.
    SetProgressView(true);
    ::Sleep(kViewSettleMs);
    return;
  }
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
  const UINT next = CheckFlashUsbDriver() ? WM_START_DOWNLOAD : WM_INSTALL_DRIVER;
  ::PostMessageW(hwnd_, next, 0, 0);
  // The progress view hides Next and Cancel: from here on the update runs
  // to its end.
  SetProgressView(true);
  ::Sleep(kViewSettleMs);
}

void CFlashOneKeyMFCDlg::OnInstallDriver() {
  if (driverThread) return;  // one installation per run, whoever posts the message again
  APPLOG("Start install driver");
  ::SetWindowTextW(statusLine, kStatusInstallDriver);
  keepAwake.Start();
  driverThread.reset(::CreateThread(nullptr, 0, DriverThread, this, 0, &driverThreadId));
}

void CFlashOneKeyMFCDlg::OnStartDownload() {
  APPLOG("MsgFuc to start download thread");
  StartDownloadStage();
}

void CFlashOneKeyMFCDlg::StartDownloadStage() {
  if (downloadThread) return;  // one download per run: two tools would fight over the module
  APPLOG("Start download thread");
  ::SetWindowTextW(statusLine, L"");
  ShowProgressBar(true);
  ::EnableWindow(Item(IDC_UPGRADE), FALSE);
  ::SendMessageW(progressBar, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(progressBar, PBM_SETSTEP, 1, 0);
  keepAwake.Start();
  downloadThread.reset(::CreateThread(nullptr, 0, DownloadThreadProc, this, 0, &downloadThreadId));
}

}  // namespace q760
