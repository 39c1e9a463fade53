#pragma once

#include <windows.h>

namespace q760 {

// The main window by keyboard alone. Enter and Escape never reach it (the
// modal loop drops them), so Space on the focused button is the one key
// that presses anything; the focus therefore starts on the safe choice and
// is never left where a key would do nothing or where nobody can see it.
//
// Tab order: notice view Cancel, Next, notice box; progress view status
// line, output box (the template's order, with Cancel put before Next).

// Puts Cancel before Next in the Tab order. Once, while the window is made.
void ArrangeTabOrder(HWND dialog);

// Focus rectangles shown from the start, not only after the first key
// (the dialog manager hides them when the window was opened by mouse).
void ShowFocusCues(HWND dialog);

// A view was just chosen: the focus goes to the first usable control of
// the view (Cancel in the notice view, the status line in the progress
// view). Only while the window is active: an inactive one gets its focus
// back from KeepFocusUsable when it is activated again.
void FocusFirstControl(HWND dialog);

// The focus left on nothing, on the dialog itself or on a control that is
// now hidden or disabled (Next disabled while the power is not enough)
// goes to the first usable control of the view. Called by the modal loop
// after every message it dispatches; does nothing while the window is not
// the active one.
void KeepFocusUsable(HWND dialog);

}  // namespace q760
