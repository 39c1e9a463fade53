#pragma once

#include <windows.h>

namespace q760 {

class CFlashOneKeyMFCDlg;

// What a worker thread of the main window is started with: allocated by the
// starter (new), released by the thread (delete) before it ends or exits.
struct ThreadStartRecord {
  CFlashOneKeyMFCDlg* dialog;
  HWND window;  // the target of every message the thread posts
};

}  // namespace q760
