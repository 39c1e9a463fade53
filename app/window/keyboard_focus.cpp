#include "app/window/keyboard_focus.h"

#include "app/window/resource_ids.h"

namespace q760 {
namespace {

// Where the focus goes, in this order: the first one shown and enabled.
// The notice view shows the first three, the progress view the last two.
constexpr int kFocusOrder[] = {IDC_CANCEL_BUTTON, IDC_NEXT, IDC_NOTICE_BOX, IDC_STATUS_LINE, IDC_OUTPUT_BOX};

// Shown and enabled by its own flags (the window itself may still be hidden
// while it is made).
bool Usable(HWND control) {
  return control != nullptr && (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0 &&
         ::IsWindowEnabled(control) && (::GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0;
}

HWND FirstUsable(HWND dialog) {
  for (int id : kFocusOrder) {
    HWND control = ::GetDlgItem(dialog, id);
    if (Usable(control)) return control;
  }
  return nullptr;
}

void MoveFocus(HWND dialog, HWND control) {
  // Through the dialog manager, which also keeps the default button and the
  // focus it gives back on activation in step.
  ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

}  // namespace

void ArrangeTabOrder(HWND dialog) {
  // Next goes right behind Cancel in the z-order, which the Tab key follows.
  ::SetWindowPos(::GetDlgItem(dialog, IDC_NEXT), ::GetDlgItem(dialog, IDC_CANCEL_BUTTON), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void ShowFocusCues(HWND dialog) { ::SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0); }

void FocusFirstControl(HWND dialog) {
  if (::GetActiveWindow() != dialog) return;
  HWND first = FirstUsable(dialog);
  if (first != nullptr) MoveFocus(dialog, first);
}

void KeepFocusUsable(HWND dialog) {
  if (::GetActiveWindow() != dialog) return;
  HWND focus = ::GetFocus();
  if (focus != nullptr && focus != dialog && ::IsChild(dialog, focus) && Usable(focus)) return;
  HWND first = FirstUsable(dialog);
  if (first != nullptr && first != focus) MoveFocus(dialog, first);
}

}  // namespace q760
