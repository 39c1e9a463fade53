#pragma once

#include <windows.h>

#include "app/run/run_port.h"

namespace q760 {

// Private messages of the main window; all are posted, never sent.
constexpr UINT WM_UPDATE_INFO = WM_USER + 0x101;     // 0x501
constexpr UINT WM_INSTALL_DRIVER = WM_USER + 0x103;  // 0x503
constexpr UINT WM_UPDATE_FINISH = WM_USER + 0x104;   // 0x504
constexpr UINT WM_START_DOWNLOAD = WM_USER + 0x105;  // 0x505
// Sent, not posted: what the run reports of its progress, for the taskbar
// button, done on the window's thread before the run goes on (a failure is
// shown before the process ends).
constexpr UINT WM_RUN_PROGRESS = WM_USER + 0x106;  // 0x506

// wParam kinds of WM_UPDATE_INFO.
enum UpdateInfoKind : WPARAM {
  ShowModuleInfo = 0,
  ShowFlsInfo = 1,
  ShowStatusText = 2,  // lParam: the ID of one of the status line's table texts; anything else is ignored
  ShowVerifyNoDevice = 3,
};

// wParam kinds of WM_RUN_PROGRESS.
enum RunProgressKind : WPARAM {
  RunProgressPercent = 0,  // the progress bar was moved to the flash tool's percentage
  RunFailed = 1,
  RunVerified = 2,
};

// The run port on the main window. Workers set control texts and the
// progress position through the window system (each call is carried to the
// window's thread and done before it returns) and post the private
// messages. Without a window (Attach(nullptr)) the posted messages go to the
// calling thread's own queue, as PostMessage does.
class WindowRunPort : public RunPort {
 public:
  // The dialog window, once it exists; its controls are looked up here.
  void Attach(HWND dialog);

  void ShowStatus(TextId text) override;
  void ShowFilledStatus(const std::wstring& text) override;
  void PostStatus(TextId text) override;
  void ShowModuleIdentity() override;
  void ShowFirmwareIdentity() override;
  void ShowVerifyNoDevice() override;
  void ShowUpToDate() override;
  void ShowDownloadView() override;
  void SetProgress(int position) override;
  void ShowUpdateFailed() override;
  void LimitOutput(size_t characters) override;
  size_t OutputLength() override;
  void AppendOutput(const std::wstring& text, size_t end) override;
  void ReplaceOutput(const std::wstring& text) override;
  void PostNextStage(NextStage stage) override;
  void AllowLeaving(bool allowed) override;

 private:
  HWND dialog_ = nullptr;
  HWND statusLine_ = nullptr;   // 1000
  HWND outputBox_ = nullptr;    // 1001
  HWND progressBar_ = nullptr;  // 1002
};

}  // namespace q760
