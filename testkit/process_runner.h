#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace q760::testkit {

// A child process started for a test; killed on destruction if still running.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `exe` with `arguments` (the text after the program name); with
  // `token`, as that token's user (CreateProcessAsUserW).
  bool Start(const std::wstring& exe, const std::wstring& arguments, HANDLE token = nullptr);
  // Waits up to `timeoutMs`; returns the exit code, or -1 on time-out.
  int Wait(DWORD timeoutMs);
  bool Running() const;
  // When the process ended, in milliseconds of the local day like the log's
  // records (-1: it has not ended, or its times cannot be read).
  long EndedAtMs() const;
  DWORD Id() const { return info_.dwProcessId; }
  HANDLE Handle() const { return info_.hProcess; }

 private:
  PROCESS_INFORMATION info_{};
};

// Asks `condition` every 50 ms until it holds (true) or `timeoutMs` have
// passed (false).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// Starts the product with `arguments` and waits for its exit code (-1 on time-out).
int RunProduct(const std::wstring& arguments, DWORD timeoutMs = 60000);

// Starts the product as an administrator's unelevated session starts it
// (Administrators deny-only through CreateRestrictedToken, then
// CreateProcessAsUserW) and waits for its exit code: -1 on time-out, -2 when
// the token could not be made, -3 when the start failed.
int RunProductUnelevated(const std::wstring& arguments, DWORD timeoutMs = 120000);

// Starts the product in `child` with `arguments` and waits up to `timeoutMs`
// for its main window: nullptr when it did not start or showed no window.
HWND StartProductWindow(ChildProcess& child, const std::wstring& arguments, DWORD timeoutMs = 30000);

}  // namespace q760::testkit
