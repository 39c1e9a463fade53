#pragma once

#include <windows.h>

namespace q760 {

// What a screen reader is told about the main window, through the system's
// accessibility property service (IAccPropServices, made through COM when
// the window is made, never linked: its library is loaded only by COM):
//   - a name for each control whose own text is none: the status line, the
//     notice box, the flash tool's output box and the progress bar (buttons
//     and text lines are named by their own, changing text);
//   - the pictures, which carry no meaning, left out of what a reader walks;
//   - the status line and the notice box as polite live regions: each
//     change of their text is announced (the warning, the update started,
//     verified, failed), whoever sets it and from whichever thread.
// Without the service (it cannot be made) the window works as before.
void DescribeForScreenReaders(HWND dialog);

// The window has just been shown: what its live regions say is announced
// now (the warning, set while the window was still being made, which a
// reader does not announce for a hidden control).
void AnnounceShownTexts(HWND dialog);

}  // namespace q760
