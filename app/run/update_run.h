#pragma once

// The plain state of one run: what the start-up found out, what each stage
// leaves for the next, and the limits tests shorten. Owned by the flow; the
// stages hand over strictly one after another (a posted message or a thread
// start orders the accesses), so no lock guards it. FlsInfoReady and
// UpdateVerified are read across running threads and are atomic.

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "firmware/fls_inspection.h"
#include "flashing/driver_rules.h"
#include "module/module_link.h"
#include "records/journal_rules.h"
#include "records/run_facts.h"
#include "support/waits.h"

namespace q760 {

// Every limit and outside call a test shortens or replaces; the product
// runs with the defaults.
struct RunSettings {
  // GetSystemPowerStatus; tests put a stand-in here to make the query fail.
  using PowerStatusQuery = BOOL(WINAPI*)(LPSYSTEM_POWER_STATUS status);
  PowerStatusQuery powerStatusQuery = ::GetSystemPowerStatus;
  // ExitWindowsEx for the PKNU restart; tests put a recorder here.
  using RestartRequestFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
  RestartRequestFunction restartRequest = ::ExitWindowsEx;
  // Whole seconds the installation waits for Windows to list the driver
  // after the installer has ended.
  int driverWaitLimitSeconds = kDriverWaitLimitSeconds;
  // How long the driver installer may run, at the installation and at the
  // removal, before it is ended.
  DWORD driverInstallerLimitMs = kDriverInstallerLimitMs;
  // How long the download waits for the tool to print anything before it
  // takes the tool for hung, and how long it lets the tool run in all; and
  // the step of the progress animations.
  DWORD toolSilenceLimitMs = kToolSilenceLimitMs;
  DWORD toolRunLimitMs = kToolRunLimitMs;
  // Whole seconds the run waits after "Verify OK" for the module's function
  // to come back as it was before the reset.
  int functionWaitLimitSeconds = kFunctionWaitLimitSeconds;
  DWORD progressAnimationStepMs = kProgressAnimationStepMs;
  // CreateThread, for the update stages' threads; tests put one here that
  // fails.
  using ThreadStart = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                      LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags, LPDWORD id);
  ThreadStart createThread = ::CreateThread;
  // Tests of the window alone end the start-up after the environment gates:
  // no work folder, no container tool, no module query.
  bool startupGatesOnly = false;
};

struct UpdateRun {
  RunSettings settings;

  // The module: its presence and its identity (the link holds the channel).
  std::wstring DeviceHardID;
  // Not under its maker's ID but in download mode, as an update cut off
  // during the flash leaves it: Normal mode writes the carried firmware
  // again, the other modes only when the journal says this program left it
  // there. It has no AT channel until it is flashed.
  bool ModuleInDownloadMode = false;
  ModuleInfo moduleInfo;

  // The interrupted-update journal's entry that a module found in download
  // mode was met with (the notice names it), and the carried container's
  // SHA-256 that entries name; both empty until needed.
  std::optional<JournalEntry> journalEntry;
  std::wstring ContainerSha256;

  // Carried firmware. FlsInfoReady is set last, once flsInfo holds what
  // was read (or the window has shown the fields, whatever was read).
  FlsInfo flsInfo;
  std::atomic<bool> FlsInfoReady{false};

  // The system.
  int OsType = 0;
  bool Is64BitWindows = false;

  // Work folder (ends in a backslash) and the paths extraction recorded.
  std::wstring WorkFolder;
  std::wstring DownloadToolPath;
  std::wstring FlsFilePath;

  // Update stages.
  bool FlashDriverPreinstalled = false;
  int DownloadProgressCount = 0;
  // The module's function as read just before the reset (nothing read: no
  // reset, no channel, no answer); the verification compares with it.
  ModuleFunction functionBefore;
  // Set by the download stage just before the verification starts.
  bool VerifyPhase = false;
  // Set by the verification just before it hands over to the finishing stage.
  std::atomic<bool> UpdateVerified{false};

  // What the run's records report (the exit point reads them on any thread).
  RunFacts facts;
};

}  // namespace q760
