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

// Starts `routine` on a thread of its own with a new record; nothing waits
// for the thread. False when it could not be started.
inline bool StartWorkerThread(LPTHREAD_START_ROUTINE routine, CFlashOneKeyMFCDlg* dialog, HWND window) {
  auto* record = new ThreadStartRecord{dialog, window};
  HANDLE thread = ::CreateThread(nullptr, 0, routine, record, 0, nullptr);
  if (thread == nullptr) {
    delete record;
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

}  // namespace q760
