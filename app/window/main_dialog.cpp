#include "app/window/main_dialog.h"

#include <commctrl.h>

#include "app/window/accessibility.h"
#include "app/window/keyboard_focus.h"
#include "app/window/window_scale.h"
#include "support/app_log.h"

namespace q760 {

INT_PTR CALLBACK CFlashOneKeyMFCDlg::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  CFlashOneKeyMFCDlg* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<CFlashOneKeyMFCDlg*>(lparam);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CFlashOneKeyMFCDlg*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  return self != nullptr ? self->HandleMessage(message, wparam, lparam) : FALSE;
}

INT_PTR CFlashOneKeyMFCDlg::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_UPDATE_INFO:
      ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, OnUpdateInfo(wparam, lparam));
      return TRUE;
    case WM_INSTALL_DRIVER:
      flow_.OnInstallDriver();
      ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_START_DOWNLOAD:
      flow_.OnStartDownload();
      ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_UPDATE_FINISH:
      flow_.OnUpdateFinish();
      ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_RUN_PROGRESS:
      OnRunProgress(wparam);
      ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_TIMER:
      OnTimer(wparam);
      return TRUE;
    case WM_DPICHANGED:
      // Windows sends it on this thread; one sent from another thread, or
      // posted (the modal loop drops those), may carry any pointer.
      if (::InSendMessage()) return FALSE;
      OnDpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return FALSE;  // and then the system's own dialog scaling, where there is one
    case WM_PAINT:
      return OnPaintIconic();  // otherwise the dialog's default painting
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    default:
      if (taskbar_.IsButtonCreatedMessage(message)) {
        taskbar_.OnButtonCreated();
        return TRUE;
      }
      return FALSE;
  }
}

void CFlashOneKeyMFCDlg::OnRunProgress(WPARAM kind) {
  switch (kind) {
    case RunProgressPercent:
      // The bar's own position: the message carries nothing a sender could
      // make up.
      taskbar_.OnPercent(static_cast<int>(::SendMessageW(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0)));
      break;
    case RunFailed:
      taskbar_.OnFailed();
      break;
    case RunVerified:
      taskbar_.OnVerified();
      break;
    default:
      break;
  }
}

void CFlashOneKeyMFCDlg::OnCommand(int id, int notification) {
  // A close request arrives as IDCANCEL from the dialog manager; Escape never
  // does, because the modal loop drops it.
  if (id == IDCANCEL) OnClose();
  // The status line is a line of text, not a box to type in: it takes the
  // focus when the progress view starts (the keyboard and screen readers
  // start there), but a caret blinking in it would only invite typing. The
  // edit shows its caret whenever it takes the focus, so it is hidden then.
  if (id == IDC_STATUS_LINE && notification == EN_SETFOCUS) ::HideCaret(statusLine);
  if (notification != BN_CLICKED) return;
  switch (id) {
    case IDC_CANCEL_BUTTON:
      flow_.OnCancelButton();
      break;
    case IDC_NEXT:
      OnNext();
      break;
    case IDC_UPGRADE:
      flow_.StartDownloadStage();
      break;
    case IDC_LOG_BUTTON:
      OnLogButton();
      break;
    default:
      break;
  }
}

void CFlashOneKeyMFCDlg::OnClose() {
  // Closing now would leave the flash tool writing the module with its pipe
  // broken; the tool's own end (or its silence limit) ends the stage.
  if (flow_.FlashToolRunning()) {
    APPLOG("Close refused: the flash tool is writing the module");
    return;
  }
  EndModal();
}

BOOL CFlashOneKeyMFCDlg::OnInitDialog() {
  // The controls the window drives by object, and the run's way to them.
  statusLine = Item(IDC_STATUS_LINE);
  outputBox = Item(IDC_OUTPUT_BOX);
  port_.Attach(hwnd_);
  flow_.AttachPort(port_);

  // The window is not visible yet: it takes its shape before the start-up
  // phase, whose messages are handled once this returns.
  SetProgramIcons();
  SetFirstTexts();
  EnlargeFonts();
  ArrangePictures();
  ArrangeTabOrder(hwnd_);
  DescribeForScreenReaders(hwnd_);
  taskbar_.Attach(hwnd_);

  switch (flow_.RunStartupPhase()) {
    case UpdateFlow::StartupEnd::Stopped:
      break;
    case UpdateFlow::StartupEnd::WorkersStarted:
    case UpdateFlow::StartupEnd::StagePosted:
      SetProgressView(true);
      break;
    case UpdateFlow::StartupEnd::AwaitingConfirmation:
      ConfirmStage = 1;
      ShowWarning();
      break;
    case UpdateFlow::StartupEnd::AwaitingRecovery:
      ConfirmStage = 1;
      ShowRecoveryNotice();
      break;
  }
  return TRUE;
}

}  // namespace q760
