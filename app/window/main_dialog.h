#pragma once

#include <windows.h>

#include <optional>

#include "app/window/resource_ids.h"
#include "app/window/taskbar_progress.h"
#include "app/run/update_flow.h"
#include "app/window/window_run_port.h"
#include "support/handles.h"

namespace q760 {

// The main window: its controls, its two views, our own modal loop, the
// confirmation before the update and the AC-power re-check timer. Everything
// the run does is the flow's; each handler below is one call into it, and
// the flow reaches the window only through the window's run port. Created
// once and never destroyed while the process runs.
class CFlashOneKeyMFCDlg {
 public:
  explicit CFlashOneKeyMFCDlg(UpdateFlow& flow) : flow_(flow) {}
  CFlashOneKeyMFCDlg(const CFlashOneKeyMFCDlg&) = delete;
  CFlashOneKeyMFCDlg& operator=(const CFlashOneKeyMFCDlg&) = delete;

  // Creates the window from template 102 and runs it until it is closed.
  INT_PTR DoModal();
  HWND GetSafeHwnd() const { return hwnd_; }
  HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }

  // Handlers.
  BOOL OnInitDialog();
  void OnCommand(int id, int notification);
  LRESULT OnUpdateInfo(WPARAM kind, LPARAM text);
  void OnRunProgress(WPARAM kind);
  void OnClose();

  // --- Views (app/window/main_dialog_view.cpp) ---

  // The lower half of the window shows the progress view (true) or the
  // notice view (false).
  void SetProgressView(bool progress);
  // Notice view with `text` in the notice box.
  void ShowNotice(const wchar_t* text);
  // The warning before the update, in the notice view.
  void ShowWarning();
  // The module was found in download mode: its identity is unknown, and the
  // notice says what happened and what Next does.
  void ShowRecoveryNotice();
  // The "Progress" label and the bar shown (true) or hidden, and the
  // Upgrade button enabled or disabled with them.
  void ShowProgressBar(bool show);
  void OnLogButton();
  // Start-up steps that shape the window: icons, the controls' texts in the
  // window's language, enlarged fonts, pictures.
  void SetProgramIcons();
  void SetFirstTexts();
  void EnlargeFonts();
  // The footer strip along the whole bottom edge, every picture drawn again
  // (each is drawn to its control's size: app/window/window_scale.h).
  void ArrangePictures();
  // WM_DPICHANGED: the suggested rectangle, the enlarged fonts at the new
  // scale, the pictures laid out again.
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  // Minimised: paints the program icon (true when it did).
  bool OnPaintIconic();
  HICON OnQueryDragIcon() const { return programIcon; }

  // --- Confirmation (app/window/confirmation_stage.cpp) ---

  // Next: the confirmation, the power gate, then the flow's driver or
  // download stage.
  void OnNext();
  // Power before the update: the AC adapter, and the battery at 10 % or
  // more when Windows reports its level. Shows the power notice and starts
  // the re-check timer when either is wanting.
  bool IsACadapterConnected();
  void OnTimer(UINT_PTR id);

  // The confirmation stage: 0 nothing to confirm, 1 warning shown, 2 AC
  // notice shown, 3 accepted after the notice; and whether the 500 ms AC
  // re-check timer runs.
  int ConfirmStage = 0;
  int PowerTimerActive = 0;

  // Controls driven by object; set when the window is created.
  HWND statusLine = nullptr;   // 1000
  HWND outputBox = nullptr;    // 1001
  // Live as long as the window.
  HICON programIcon = nullptr;
  HICON programIconSmall = nullptr;
  UniqueFont sloganFont;
  UniqueFont noticeFont;
  // The dialog font the enlarged fonts are made from, and the scale it was
  // made for.
  LOGFONTW dialogFont{};
  UINT dialogFontDpi = 96;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void EndModal();

  UpdateFlow& flow_;
  // The run's way to this window; attached when the window is created.
  WindowRunPort port_;
  // The update's progress on the taskbar button.
  TaskbarProgress taskbar_;
  HWND hwnd_ = nullptr;
  bool modalEnded_ = false;
  // The battery level last logged (the re-check logs a level once).
  std::optional<unsigned> loggedBatteryLevel_;
};

}  // namespace q760
