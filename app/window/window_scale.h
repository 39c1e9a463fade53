#pragma once

#include <windows.h>

namespace q760 {

// The main window at every display scale.
//
// The process is per-monitor v2 aware where Windows knows it (the manifest).
// There the system's own dialog scaling moves and resizes the controls and
// gives them the dialog font at the new scale when the window changes
// monitors; the window itself handles what is its own: the two enlarged
// fonts, the owner-drawn pictures (drawn to their controls' sizes at every
// paint), the suggested rectangle of WM_DPICHANGED and the fit into the work
// area. Every function newer than Windows 8 is looked up at run time.

// The window's dots per inch: GetDpiForWindow (Windows 10 1607), else the
// screen's.
UINT WindowDpi(HWND window);

// Keeps the system's dialog scaling from replacing a font the window gave a
// control (SetDialogControlDpiChangeBehavior, Windows 10 1703); nothing
// where that does not exist.
void KeepControlFont(HWND control);

// Creates the dialog from template `id` (DLGTEMPLATEEX with DS_SETFONT),
// hidden, like CreateDialogParamW. When its window would not fit into the
// work area of the monitor it opens on, the dialog gets the largest smaller
// font at which it fits (so: the largest scale that fits), no smaller than
// the 100 % size; a trial copy with a dialog procedure of its own measures
// each size. The window is then moved into the work area where it sticks out.
HWND CreateDialogThatFits(HINSTANCE instance, int id, DLGPROC procedure, LPARAM parameter);

// Moves the window into its monitor's work area where it sticks out (the
// top left corner first when it is larger).
void KeepInWorkArea(HWND window);

// Makes the window's pictures draw themselves, each to its control's size at
// every paint: the header, the notice picture, the two bars, the footer
// strip and the footer picture (static controls of the template, owner-drawn
// so that the static draws nothing of its own).
void DrawPictures(HWND dialog);

}  // namespace q760
