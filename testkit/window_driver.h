#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace q760::testkit {

// Finds and drives windows of another process the way a person would, through
// the window system only.

// Waits up to `timeoutMs` for a visible top-level window with this caption
// (and, when `processId` is not 0, owned by that process).
HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs, DWORD processId = 0);

std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);
bool ControlEnabled(HWND dialog, int id);

// Clicks a button as the user would (BM_CLICK, posted so we never block).
void PressButton(HWND dialog, int id);

// Posts a key-down/key-up pair for `key` to `target`.
void PostKey(HWND target, WPARAM key);

// Types `key` as a person would: a key-down and a key-up through the
// system's input (SendInput), to whichever window has the keyboard focus.
// False when the system took fewer than both events.
bool TypeKey(WORD key);

// The control that has the keyboard focus on the thread of `window`
// (nullptr when none has).
HWND FocusOn(HWND window);

// Posts a close request (WM_CLOSE) to the window.
void RequestClose(HWND window);

// Sends the close request instead, as a management tool may, and waits up to
// `timeoutMs` for the window to have handled it. True when it was handled.
bool SendCloseRequest(HWND window, DWORD timeoutMs);

// Waits for a message box of `processId` (class #32770 with a static text),
// returns its caption and text and presses its first button. Empty text when
// none appeared in time.
struct MessageBoxSeen {
  std::wstring caption;
  std::wstring text;
};
MessageBoxSeen DismissMessageBox(DWORD processId, DWORD timeoutMs);

// Whether `text` fits `control` as the control lays it out: its font, its
// text area (an edit box's formatting rectangle, a button's face inside its
// edges), one line unless the control wraps. Empty when it fits, else what
// stuck out. Only in the control's own process (its font is measured).
std::string TextOverflow(HWND control, const std::wstring& text);

// Writes a screenshot of the window as a 24-bit BMP. Returns success.
bool SaveWindowBitmap(HWND window, const std::wstring& path);

// The pixels the screen shows in `rect` (screen coordinates): 24 bits, rows
// padded to four bytes, the bottom row first; `header` gets their layout.
std::vector<unsigned char> ScreenPixels(const RECT& rect, BITMAPINFOHEADER* header = nullptr);

// Whether a caret blinks in `control` within `withinMs`: what the screen
// shows of it changes and then goes back to what it was (the caret is drawn
// and taken away again at the blink time; a control painting new content
// changes it once).
bool CaretBlinksIn(HWND control, DWORD withinMs);

}  // namespace q760::testkit
