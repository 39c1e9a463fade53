#pragma once

#include <windows.h>

#include "support/handles.h"

namespace q760 {

// Keeps Windows from sleeping while an update runs: a thread of its own asks
// for the system to stay awake and holds that request until Stop, or until
// the process ends (the system drops a thread's request with the thread).
class KeepAwake {
 public:
  // SetThreadExecutionState; tests put a recorder here.
  using ExecutionStateFunction = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE flags);

  explicit KeepAwake(ExecutionStateFunction request = ::SetThreadExecutionState) : request_(request) {}
  ~KeepAwake() { Stop(); }
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // Starts the thread once; later calls do nothing. False when it could not start.
  bool Start();
  // Releases the request and waits for the thread to end.
  void Stop();
  bool Running() const { return static_cast<bool>(thread_); }

 private:
  static DWORD WINAPI Hold(LPVOID self);

  ExecutionStateFunction request_;
  UniqueHandle stop_;
  UniqueHandle thread_;
};

}  // namespace q760
