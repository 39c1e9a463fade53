#pragma once

#include <windows.h>

namespace q760 {

class UpdateFlow;

// What a worker thread of the run is started with: allocated by the starter
// (new), released by the thread (delete) before it ends or exits.
struct ThreadStartRecord {
  UpdateFlow* flow;
};

// Starts `routine` on a thread of its own with a new record; nothing waits
// for the thread. False when it could not be started.
inline bool StartWorkerThread(LPTHREAD_START_ROUTINE routine, UpdateFlow* flow) {
  auto* record = new ThreadStartRecord{flow};
  HANDLE thread = ::CreateThread(nullptr, 0, routine, record, 0, nullptr);
  if (thread == nullptr) {
    delete record;
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

}  // namespace q760
