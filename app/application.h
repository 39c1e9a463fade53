#pragma once

#include <windows.h>

#include <string>

#include "app/program_version.h"

namespace q760 {

constexpr const wchar_t* kWindowCaption = L"Q760_FWUpdateTool_v" Q760_PROGRAM_VERSION;
constexpr const wchar_t* kSingleInstanceMutexName = L"CFlashOneKeyMFCApp";
// Owned by Administrators, full access for SYSTEM and Administrators only.
constexpr const wchar_t* kSingleInstanceMutexSddl = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr const char* kAppLogPath = "C:\\CorvaneLog\\Q760_FWUpdateTool.log";

// The application object: lives for the whole process and owns only the
// single-instance mutex and the run mode (see ProcessRunMode).
class CFlashOneKeyMFCApp {
 public:
  // Runs the start routine; every path ends the process with an exit code.
  [[noreturn]] void Run();

  bool KillProcessByName(const std::wstring& name);
};

// Factory lines, update systems and the companion service wait for the exit
// code with nobody at the machine: no system box (critical error, crash
// report, a file that cannot be opened) may stop the run. Set first thing at
// start; every child process inherits it.
void SetUnattendedErrorMode();

// The single-instance mutex, closed by the cancel path before it exits.
HANDLE& SingleInstanceMutex();

// The "-startup" launch: signal the companion service and wait for its answer.
void StartupHandshake();

}  // namespace q760
