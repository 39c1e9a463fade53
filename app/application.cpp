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
#include "app/exit_code.h"
#include "app/run/exit_point.h"
#include "app/texts/ui_texts.h"
#include "app/window/main_dialog.h"
#include "support/app_log.h"
#include "support/handles.h"
#include "support/run_mode.h"
#include "trust/own_image.h"
#include "trust/running_copies.h"
#include "trust/secure_files.h"
#include "trust/token_reading.h"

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
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSingleInstanceMutexSddl, SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
    UniqueLocalMemory held(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE mutex = ::CreateMutexW(&attributes, FALSE, kSingleInstanceMutexName);
    error = ::GetLastError();
    // A token that may not name Administrators as owner (not elevated) gets
    // the default: such a run ends or hands over to an elevated copy.
    if (mutex != nullptr || error != ERROR_INVALID_OWNER) return mutex;
  }
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
  error = ::GetLastError();
  return mutex;
}

// What the single-instance mutex showed, for the one line the log gets once
// it exists (nothing is logged while the mutex is made: the log comes later).
const char* MutexStateLine(DWORD error, bool foreign, bool ownedByAdministrators) {
  if (foreign) {
    return "Mutex %ws exists but is owned by neither Administrators nor SYSTEM: not a running copy, going on.";
  }
  if (ownedByAdministrators) {
    return "Mutex %ws exists, but no older running copy of this program was found: going on.";
  }
  if (error == ERROR_ACCESS_DENIED) {
    return "Mutex %ws exists and may not be opened: no running copy was found, going on.";
  }
  return nullptr;
}

// The found copy's own main window: one of that process's top-level
// windows with the program's caption. Any process may make a window of
// that caption; only the copy's own is raised.
struct WindowOfProcess {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK TakeWindowOfProcess(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowOfProcess*>(parameter);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != search->pid) return TRUE;
  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  if (std::wcscmp(caption, kWindowCaption) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

void RaiseRunningCopy(DWORD copyPid) {
  WindowOfProcess search{copyPid, nullptr};
  ::EnumWindows(TakeWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  if (search.found != nullptr && ::IsWindow(search.found)) ::SetForegroundWindow(search.found);
}

[[noreturn]] void EndAsSecondCopy(DWORD copyPid) {
  RaiseRunningCopy(copyPid);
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

  // 1. Only one copy runs; a second one raises the first and leaves quietly.
  // The mutex proves nothing by itself: anyone may make the name first, with
  // any DACL, and any elevated program may own one of that name. The running
  // processes decide (trust/instance_rules.h), before anything is ended or
  // deleted: an older process that runs elevated (or as LocalSystem) and
  // runs this program. Only an elevated run asks; an unelevated one reads
  // no other process's token, and starts an elevated copy (which then asks)
  // or ends with 3.
  DWORD created = ERROR_SUCCESS;
  SingleInstanceMutex() = CreateSingleInstanceMutex(created);
  bool foreignMutex = false;
  bool administratorsMutex = false;
  if (created == ERROR_ALREADY_EXISTS && SingleInstanceMutex() != nullptr) {
    administratorsMutex = IsOwnedByAdministratorsOrSystem(SingleInstanceMutex(), SE_KERNEL_OBJECT);
    foreignMutex = !administratorsMutex;
    ::CloseHandle(SingleInstanceMutex());
    SingleInstanceMutex() = nullptr;
  }
  CopySearch copies;
  if (elevated) {
    copies = FindRunningCopy(plan.elevatedRestart);
    if (copies.found.kind != OtherCopy::Kind::None) EndAsSecondCopy(copies.found.copyPid);
  }

  // 2. Flash tools left running by an earlier run would hold the module.
  // Only an elevated run may end them (and only it could).
  if (elevated) {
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
  if (const char* line = MutexStateLine(created, foreignMutex, administratorsMutex)) {
    log.Write(4, line, kSingleInstanceMutexName);
  }
  const std::string ignored = IgnoredProcessesLine(copies.ignored);
  if (!ignored.empty()) log.Write(4, "%s", ignored.c_str());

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
  if (ProcessRunMode() == RunMode::Service) ::Sleep(15000);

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
