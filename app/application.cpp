#include "app/application.h"

#include <commctrl.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "records/exit_codes.h"
#include "app/run/exit_point.h"
#include "app/texts/ui_texts.h"
#include "app/window/main_dialog.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/run_mode.h"
#include "trust/own_image.h"
#include "trust/instance_rules.h"
#include "trust/run_lock.h"
#include "trust/running_copies.h"
#include "trust/secure_files.h"
#include "trust/token_reading.h"
#include "support/waits.h"

namespace q760 {

HANDLE& SingleInstanceMutex() {
  static HANDLE mutex = nullptr;
  return mutex;
}

void SetUnattendedErrorMode() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

namespace {

// Made as every release makes it (earlier releases and other tools look
// for it), but owned by Administrators with full access for SYSTEM and
// Administrators only, set here rather than left to the token. Only an
// elevated process can own a mutex so; one of that name owned by anyone
// else was made first by a squatter.
NamedMutexState MakeSingleInstanceMutex() {
  DWORD error = ERROR_SUCCESS;
  HANDLE mutex = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSingleInstanceMutexSddl, SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
    UniqueLocalMemory held(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    mutex = ::CreateMutexW(&attributes, FALSE, kSingleInstanceMutexName);
    error = ::GetLastError();
  }
  // A token that may not name Administrators as owner (not elevated) gets
  // the default.
  if (mutex == nullptr && error != ERROR_ACCESS_DENIED) {
    mutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
    error = ::GetLastError();
  }
  if (mutex == nullptr && error == ERROR_ACCESS_DENIED) {
    // There already, with a DACL that shuts this run out: its owner is read
    // through the least access that shows it (an earlier release run as
    // LocalSystem grants Administrators no more).
    mutex = ::OpenMutexW(READ_CONTROL, FALSE, kSingleInstanceMutexName);
    if (mutex == nullptr) return NamedMutexState::NotOpened;
    error = ERROR_ALREADY_EXISTS;
  }
  if (mutex == nullptr) return NamedMutexState::Failed;
  if (error != ERROR_ALREADY_EXISTS) {
    SingleInstanceMutex() = mutex;
    return NamedMutexState::Created;
  }
  const bool administrators = IsOwnedByAdministratorsOrSystem(mutex, SE_KERNEL_OBJECT);
  ::CloseHandle(mutex);
  return administrators ? NamedMutexState::OwnedByAdministrators : NamedMutexState::OwnedByOther;
}

// The running copy's main window: a top-level window with the program's
// caption whose process may run elevated. Any user may make a window of
// that caption; one of a process known to run unelevated is not raised.
// Best effort: which copy runs was decided by the run lock.
BOOL CALLBACK TakeRunningCopysWindow(HWND window, LPARAM parameter) {
  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  if (std::wcscmp(caption, kWindowCaption) != 0) return TRUE;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == ::GetCurrentProcessId() || !MayRunElevated(owner)) return TRUE;
  *reinterpret_cast<HWND*>(parameter) = window;
  return FALSE;
}

// Ends before anything is ended, moved, removed or written: the log is the
// first copy's.
[[noreturn]] void EndAsSecondCopy() {
  HWND found = nullptr;
  ::EnumWindows(TakeRunningCopysWindow, reinterpret_cast<LPARAM>(&found));
  if (found != nullptr && ::IsWindow(found)) ::SetForegroundWindow(found);
  if (SingleInstanceMutex() != nullptr) ::CloseHandle(SingleInstanceMutex());
  SingleInstanceMutex() = nullptr;
  EndRun(ExitCode::AlreadyRunning, ExitWay::Direct);
}

// This thread joined a single-threaded apartment for the shell, and the
// shell may have made windows on it: a thread like that must keep taking its
// messages while it waits, or a program that sends to every window (or a
// call into the apartment) waits as long as the whole update. A quit request
// changes nothing: the elevated copy's code is this run's.
void WaitPumpingMessages(HANDLE process) {
  for (;;) {
    const DWORD woke = ::MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return;
    if (woke != WAIT_OBJECT_0 + 1) {
      ::WaitForSingleObject(process, INFINITE);
      return;
    }
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

// The administrator's unelevated Normal-mode start: the program again,
// through the system's elevation prompt, with the same arguments and the
// same current folder, and the marker that keeps that copy from asking a
// second time. This copy then only waits and ends with that copy's code.
[[noreturn]] void RestartElevated(const std::vector<std::wstring>& args) {
  AppLog& log = AppLog::Instance();
  log.Write(4, "Current user is an administrator, but this run is not elevated: starting it again elevated.");
  std::wstring program(32768, L'\0');
  program.resize(::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
  // The file the prompt starts is the image this copy runs, held so that
  // nobody renames or replaces it until the elevated copy has started.
  OwnImageHold image = HoldOwnImage(program);
  if (!image.file) {
    log.Write(4, "The program's file %ws is not the image this copy runs (%ws, file %ws); it is not started elevated. exit=3",
              program.c_str(), image.mapped.c_str(), image.opened.c_str());
    EndRun(ExitCode::NotAdministrator, ExitWay::Direct);
  }
  std::wstring folder(32768, L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  std::vector<std::wstring> restartArgs = args;
  restartArgs.emplace_back(kElevatedRestartMarker);
  const std::wstring parameters = JoinArguments(restartArgs);

  // The elevated copy must not find this one's mutex and end with 1.
  if (SingleInstanceMutex() != nullptr) ::CloseHandle(SingleInstanceMutex());
  SingleInstanceMutex() = nullptr;

  // The shell may hand the start to extensions of its own; it asks for a
  // single-threaded apartment.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  // No box of the shell's own for a failed start (say, a network drive the
  // elevated copy cannot see): this run ends with 3 and its line instead.
  // The consent prompt itself is not an error box and still shows.
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_UNICODE | SEE_MASK_FLAG_NO_UI;
  start.lpVerb = L"runas";
  start.lpFile = program.c_str();
  start.lpParameters = parameters.c_str();
  start.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  start.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&start) || start.hProcess == nullptr) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_CANCELLED) {
      log.Write(4, "The elevation prompt was declined; the update was not started. exit=3");
      ::MessageBoxW(nullptr, UiText(IDS_BOX_ELEVATION_DECLINED), kWindowCaption, MB_OK | MB_ICONWARNING);
    } else {
      log.Write(4, "The program could not be started elevated, error=%u. exit=3", static_cast<unsigned>(error));
    }
    EndRun(ExitCode::NotAdministrator, ExitWay::Direct);
  }
  ProcessHandedOverToElevatedCopy() = true;
  // The elevated copy runs its image now; the file may go.
  image.file.reset();
  UniqueHandle elevated(start.hProcess);
  WaitPumpingMessages(elevated.get());
  DWORD code = ToInt(ExitCode::NotAdministrator);
  if (!::GetExitCodeProcess(elevated.get(), &code)) code = ToInt(ExitCode::NotAdministrator);
  log.Write(4, "The elevated copy ended with %u.", static_cast<unsigned>(code));
  std::exit(static_cast<int>(code));
}

}  // namespace

bool CFlashOneKeyMFCApp::KillProcessByName(const std::wstring& name) { return q760::KillProcessByName(name); }

void CFlashOneKeyMFCApp::Run() {
  SetUnattendedErrorMode();

  // The command line and the token are read first; neither writes anything.
  int count = 0;
  UniqueLocalMemory argv_memory(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::wstring> args;
  if (argv_memory) {
    auto** argv = static_cast<wchar_t**>(argv_memory.get());
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  }
  const CommandLinePlan plan = PlanCommandLine(args);
  const TokenReading& token = ProcessToken();
  const bool elevated = token.kind == TokenKind::Elevated;
  // Before anything is made: what the run and its children make without
  // naming an owner is then owned by Administrators, not by the
  // administrator's own SID (trust/token_reading.h). An elevated
  // administrator's token always lets it; where the system does not offer
  // the change (Wine 8), the folders the run makes still name their owner.
  if (elevated) MakeAdministratorsTheDefaultOwner();

  // 1. Only one copy runs; a second one raises the first and leaves quietly,
  // before it ends a process, moves or removes a folder or writes anything.
  // Neither the program's name nor which file runs decides: an elevated (or
  // LocalSystem) start takes the run lock, which no less privileged process
  // can take or fake, and is second when another holds it, or when the
  // named mutex is owned by Administrators or SYSTEM (an earlier release
  // holds only that one). The mutex is made only once the lock is this
  // run's: two copies started together must not each find the other's.
  const bool startupHandshake = plan.outcome == CommandLinePlan::Outcome::StartupHandshake;
  RunLockResult lock;
  lock.state = RunLockState::NotTried;
  if (elevated) lock = TakeRunLock();
  NamedMutexState mutex = NamedMutexState::Failed;
  if (lock.state != RunLockState::HeldByAnother) mutex = MakeSingleInstanceMutex();
  if (DecideStartRole(elevated, startupHandshake, lock.state, mutex) == StartRole::Second) EndAsSecondCopy();

  // 2. Flash tools left running by an earlier run would hold the module.
  // Only the run that holds the lock ends them (and only an elevated one
  // could); a check changes nothing.
  if (lock.state == RunLockState::Taken && plan.mode != RunMode::Check) {
    KillProcessByName(L"DownloadTool.exe");
    KillProcessByName(L"FlsTool.exe");
  }

  // 3. Common controls.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);

  // 4. The handshake launch.
  if (plan.outcome == CommandLinePlan::Outcome::StartupHandshake) {
    StartupHandshake();
    std::exit(ToInt(ExitCode::Completed));
  }

  // 5-6. The log. Only an elevated run makes or claims the log folder; any
  // other writes into one only where its own rights let it.
  AppLog& log = AppLog::Instance();
  log.SetPath(kAppLogPath);
  log.SetMayPrepareFolder(elevated);
  log.Enable(plan.logSwitch);
  if (const char* line = NamedMutexLine(elevated, mutex)) log.Write(4, line, kSingleInstanceMutexName);
  if (lock.state == RunLockState::NotTaken) {
    log.Write(4, "The run lock (%s) could not be taken: %s, error=%u; going on without it.",
              lock.privateNamespace ? "private namespace" : "stand-in mutex", lock.why,
              static_cast<unsigned>(lock.error));
  }

  // 7-8. Count, then each argument in order.
  if (plan.outcome == CommandLinePlan::Outcome::TooManyArguments) {
    log.Write(4, "CommandLine arg number error!");
    EndRun(ExitCode::BadCommandLine, ExitWay::Direct);
  }
  for (const auto& step : plan.steps) {
    if (step.kind == CommandLineStep::Kind::UnknownArgument) {
      log.Write(4, "CommandLine arg error!");
      EndRun(ExitCode::BadCommandLine, ExitWay::Direct);
    }
    log.Write(4, ModeLogFormat(step.mode), step.argument.c_str());
    ProcessRunMode() = step.mode;
  }

  // An administrator's unelevated start could write none of the folders it
  // protects: it asks for elevation once when someone is there to answer,
  // and otherwise ends before it writes anything. (A standard user goes on
  // to the administrator check, which ends the run with 3.)
  if (token.kind == TokenKind::UnelevatedAdministrator) {
    switch (DecideUnelevatedStart(ProcessRunMode(), plan.elevatedRestart)) {
      case UnelevatedStart::RestartElevated:
        argv_memory.reset();
        RestartElevated(args);
      case UnelevatedStart::EndStillNotElevated:
        log.Write(4, "[error]Started through the elevation prompt, but this run is still not elevated. exit=3");
        EndRun(ExitCode::NotAdministrator, ExitWay::Direct);
      case UnelevatedStart::EndUnattended:
        log.Write(4, "[error]Current user is an administrator, but this run is not elevated. exit=3");
        EndRun(ExitCode::NotAdministrator, ExitWay::Direct);
    }
  }

  // The check reports and changes nothing: no window, no box.
  if (ProcessRunMode() == RunMode::Check) {
    argv_memory.reset();
    auto* flow = new UpdateFlow();
    AttachRunFacts(flow->Run().facts);
    flow->RunCheck();
  }

  // 9. The companion service starts us before it is ready to be watched.
  if (ProcessRunMode() == RunMode::Service) ::Sleep(kServiceModeStartPauseMs);

  // 10.
  argv_memory.reset();

  // 12-13. The main window; its modal loop returns only when it was closed
  // from outside. Flow and dialog are never destroyed: the process ends by
  // exit() on whichever thread finds the outcome, while the others may still
  // be using them, so they must not be among the objects exit() tears down.
  auto* flow = new UpdateFlow();
  AttachRunFacts(flow->Run().facts);
  auto* dialog = new CFlashOneKeyMFCDlg(*flow);
  dialog->DoModal();
  log.Write(4, "Program closed forcely.");
  EndRun(ExitCode::WindowClosed, ExitWay::Direct);
}

}  // namespace q760
