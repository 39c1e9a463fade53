#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace q760::testkit {

// Runs a dialog's own modal loop on a thread of its own, as the product runs
// it, so a Windows-side test can watch and drive the real window:
//
//   UpdateFlow flow;
//   CFlashOneKeyMFCDlg dialog(flow);
//   DialogThread ui;
//   ASSERT_TRUE(ui.Start([&] { dialog.DoModal(); }, L"Q760_FWUpdateTool_v1.0.0.11"));
//   ui.Run([&] { dialog.ShowWarning(); });   // on the window's thread
//
// Run() goes through the window's posted-message queue, so it also waits for
// every message posted to the window before it. Only one DialogThread may
// exist at a time.
class DialogThread {
 public:
  DialogThread() = default;
  ~DialogThread();
  DialogThread(const DialogThread&) = delete;
  DialogThread& operator=(const DialogThread&) = delete;

  // Starts `runModal` on a new thread and waits for a visible window with
  // `caption` in this process. False when none appeared in time.
  bool Start(std::function<void()> runModal, const std::wstring& caption, DWORD timeoutMs = 15000);

  HWND Window() const { return window_; }

  // Runs `work` on the window's thread and returns once it has run.
  void Run(const std::function<void()>& work);

  // Whether the modal loop still runs (it ends when the dialog closes).
  bool LoopRunning() const;

  // The identifiers of the commands the dialog received since Start, in
  // order: button clicks and the dialog manager's IDOK/IDCANCEL (edit-box
  // notifications are left out).
  std::vector<int> Commands() const;

  // Destroys the window on its thread and ends the loop (also done by the
  // destructor).
  void Stop();

 private:
  static LRESULT CALLBACK SpyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
  WNDPROC original_ = nullptr;
  std::function<void()> runModal_;
  mutable CRITICAL_SECTION lock_{};
  bool lockReady_ = false;
  std::vector<int> commands_;
};

}  // namespace q760::testkit
