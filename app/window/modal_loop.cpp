#include "app/window/main_dialog.h"
#include "app/window/accessibility.h"
#include "app/window/keyboard_focus.h"
#include "app/window/window_scale.h"
#include "support/app_log.h"

namespace q760 {
namespace {

// Escape and Enter must neither close the window nor press a button,
// whichever control has the focus.
bool IsDroppedKey(const MSG& msg, HWND dialog) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN) return false;
  return msg.hwnd == dialog || ::IsChild(dialog, msg.hwnd);
}

// Windows sends WM_DPICHANGED, with a pointer in lParam, on the window's
// own thread; a posted one could carry a pointer from any program.
bool IsDroppedPointerMessage(const MSG& msg) { return msg.message == WM_DPICHANGED; }

}  // namespace

INT_PTR CFlashOneKeyMFCDlg::DoModal() {
  HWND hwnd = CreateDialogThatFits(::GetModuleHandleW(nullptr), IDD_FLASHONEKEYMFC_DIALOG, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  if (hwnd == nullptr) return -1;
  ::ShowWindow(hwnd, SW_SHOW);
  ::SetForegroundWindow(hwnd);
  ShowFocusCues(hwnd);
  AnnounceShownTexts(hwnd);
  MSG msg;
  while (!modalEnded_) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got < 0) break;
    if (got == 0) {
      // Any program can post WM_QUIT to this thread: while the flash tool
      // writes the module it is refused like a close request.
      if (flow_.FlashToolRunning()) {
        APPLOG("Quit refused: the flash tool is writing the module");
        continue;
      }
      break;
    }
    if (IsDroppedKey(msg, hwnd) || IsDroppedPointerMessage(msg)) continue;
    if (!::IsDialogMessageW(hwnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    KeepFocusUsable(hwnd);
  }
  return IDCANCEL;
}

void CFlashOneKeyMFCDlg::EndModal() {
  modalEnded_ = true;
  // The request may come from a sent message (WM_CLOSE from another
  // program), which GetMessageW handles without returning; a posted message
  // wakes the loop so that it sees the flag.
  ::PostMessageW(hwnd_, WM_NULL, 0, 0);
}

}  // namespace q760
