#include "testkit/process_runner.h"

#include "testkit/test_paths.h"
#include "testkit/user_security.h"
#include "testkit/window_driver.h"

namespace q760::testkit {

ChildProcess::~ChildProcess() {
  if (info_.hProcess != nullptr) {
    if (Running()) {
      ::TerminateProcess(info_.hProcess, 255);
      ::WaitForSingleObject(info_.hProcess, 5000);
    }
    ::CloseHandle(info_.hProcess);
    ::CloseHandle(info_.hThread);
  }
}

bool ChildProcess::Start(const std::wstring& exe, const std::wstring& arguments, HANDLE token) {
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (token != nullptr) {
    return ::CreateProcessAsUserW(token, exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &info_) != 0;
  }
  return ::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info_) != 0;
}

int ChildProcess::Wait(DWORD timeoutMs) {
  if (::WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  ::GetExitCodeProcess(info_.hProcess, &code);
  return static_cast<int>(code);
}

bool ChildProcess::Running() const { return ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

long ChildProcess::EndedAtMs() const {
  FILETIME created, exited, kernel, user;
  if (Running() || !::GetProcessTimes(info_.hProcess, &created, &exited, &kernel, &user)) return -1;
  return MsOfDayFromFileTime(exited);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (!condition()) {
    if (::GetTickCount64() > end) return false;
    ::Sleep(50);
  }
  return true;
}

int RunProductUnelevated(const std::wstring& arguments, DWORD timeoutMs) {
  HANDLE token = MakePrimaryToken(TestToken::AdministratorsDenyOnly);
  if (token == nullptr) return -2;
  std::wstring commandLine = L"\"" + ProductExe() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessAsUserW(token, nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                              nullptr, &startup, &process);
  ::CloseHandle(token);
  if (!started) return -3;
  ::CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int RunProduct(const std::wstring& arguments, DWORD timeoutMs) {
  ChildProcess child;
  if (!child.Start(ProductExe(), arguments)) return -2;
  return child.Wait(timeoutMs);
}

HWND StartProductWindow(ChildProcess& child, const std::wstring& arguments, DWORD timeoutMs) {
  if (!child.Start(ProductExe(), arguments)) return nullptr;
  return WaitForWindow(L"Q760_FWUpdateTool_v1.0.0.11", timeoutMs, child.Id());
}

}  // namespace q760::testkit
