#include "app/application.h"

#include <commctrl.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdlib>
#include <vector>

#include "app/command_line.h"
#include "app/exit_code.h"
#include "app/window/main_dialog.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/housekeeping.h"
#include "support/run_mode.h"
#include "support/secure_files.h"

namespace q760 {

HANDLE& SingleInstanceMutex() {
  static HANDLE mutex = nullptr;
  return mutex;
}

void SetUnattendedErrorMode() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

namespace {

// Owned by Administrators, full access for SYSTEM and Administrators only,
// so that a second copy can tell a running copy of this (elevated) program
// from a mutex of that name made first by an unprivileged process, which
// could otherwise keep every run from starting.
// `error` gets the creation's last error (ERROR_ALREADY_EXISTS when the
// name was taken).
HANDLE CreateSingleInstanceMutex(DWORD& error) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
    UniqueLocalMemory held(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE mutex = ::CreateMutexW(&attributes, FALSE, kSingleInstanceMutexName);
    error = ::GetLastError();
    // A token that may not name Administrators as owner (not elevated) gets
    // the default; the administrator check ends such a run soon after.
    if (mutex != nullptr || error != ERROR_INVALID_OWNER) return mutex;
  }
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
  error = ::GetLastError();
  return mutex;
}

}  // namespace

bool CFlashOneKeyMFCApp::KillProcessByName(const std::wstring& name) { return q760::KillProcessByName(name); }

void CFlashOneKeyMFCApp::Run() {
  SetUnattendedErrorMode();

  // 1. Only one copy runs; a second one raises the first and leaves quietly.
  DWORD created = ERROR_SUCCESS;
  SingleInstanceMutex() = CreateSingleInstanceMutex(created);
  bool foreignMutex = false;
  if (created == ERROR_ALREADY_EXISTS && !IsOwnedByAdministratorsOrSystem(SingleInstanceMutex(), SE_KERNEL_OBJECT)) {
    // Not a running copy: anyone may create a name in the session first.
    foreignMutex = true;
    ::CloseHandle(SingleInstanceMutex());
    SingleInstanceMutex() = nullptr;
  } else if (created == ERROR_ALREADY_EXISTS) {
    HWND running = ::FindWindowW(nullptr, kWindowCaption);
    if (running != nullptr && ::IsWindow(running)) ::SetForegroundWindow(running);
    ::CloseHandle(SingleInstanceMutex());
    SingleInstanceMutex() = nullptr;
    std::exit(ToInt(ExitCode::AlreadyRunning));
  }

  // 2. Flash tools left running by an earlier run would hold the module.
  KillProcessByName(L"DownloadTool.exe");
  KillProcessByName(L"FlsTool.exe");

  // 3. Common controls.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);

  // 4. The command line.
  int count = 0;
  UniqueLocalMemory argv_memory(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::wstring> args;
  if (argv_memory) {
    auto** argv = static_cast<wchar_t**>(argv_memory.get());
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  }
  const CommandLinePlan plan = PlanCommandLine(args);
  if (plan.outcome == CommandLinePlan::Outcome::StartupHandshake) {
    StartupHandshake();
    std::exit(ToInt(ExitCode::Completed));
  }

  // 5-6. The log.
  AppLog& log = AppLog::Instance();
  log.SetPath(kAppLogPath);
  log.Enable(plan.logSwitch);
  if (foreignMutex) {
    log.Write(4, "Mutex %ws exists but is owned by neither Administrators nor SYSTEM: not a running copy, going on.",
              kSingleInstanceMutexName);
  }

  // 7-8. Count, then each argument in order.
  if (plan.outcome == CommandLinePlan::Outcome::TooManyArguments) {
    log.Write(4, "CommandLine arg number error!");
    std::exit(ToInt(ExitCode::BadCommandLine));
  }
  for (const auto& step : plan.steps) {
    if (step.kind == CommandLineStep::Kind::UnknownArgument) {
      log.Write(4, "CommandLine arg error!");
      std::exit(ToInt(ExitCode::BadCommandLine));
    }
    log.Write(4, ModeLogFormat(step.mode), step.argument.c_str());
    ProcessRunMode() = step.mode;
  }

  // 9. The companion service starts us before it is ready to be watched.
  if (ProcessRunMode() == RunMode::Service) ::Sleep(15000);

  // 10.
  argv_memory.reset();

  // 12-13. The main window; its modal loop returns only when it was closed
  // from outside. Flow and dialog are never destroyed: the process ends by
  // exit() on whichever thread finds the outcome, while the others may still
  // be using them, so they must not be among the objects exit() tears down.
  auto* flow = new UpdateFlow();
  auto* dialog = new CFlashOneKeyMFCDlg(*flow);
  dialog->DoModal();
  log.Write(4, "Program closed forcely.");
  std::exit(ToInt(ExitCode::WindowClosed));
}

}  // namespace q760
