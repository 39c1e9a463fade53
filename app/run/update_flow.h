#pragma once

#include <windows.h>

#include <atomic>

#include "records/exit_codes.h"
#include "app/run/exit_point.h"
#include "app/run/run_port.h"
#include "app/run/update_run.h"
#include "firmware/payload_extraction.h"
#include "flashing/flash_driver.h"
#include "module/module_link.h"
#include "support/handles.h"
#include "support/keep_awake.h"

namespace q760 {

// The flow of one run: it owns the run's state and the subsystem objects
// (the module link, the flash driver, the keep-awake request), starts each
// stage's thread, and turns each stage's outcome into the next stage or into
// an exit code with its line. It reports through a RunPort and never holds a
// window. Created once and never destroyed while the process runs: the
// process ends on whichever thread finds the outcome, while others may still
// be using it.
//
// Threads: the start-up runs on the window's thread (in Test mode on two
// workers of its own); each update stage runs on a thread of its own and
// hands over by posting the next stage's message through the port or by
// starting the next thread.
class UpdateFlow {
 public:
  UpdateFlow() = default;
  UpdateFlow(const UpdateFlow&) = delete;
  UpdateFlow& operator=(const UpdateFlow&) = delete;

  // Where the run reports from here on; the window attaches its port when
  // it is created.
  void AttachPort(RunPort& port) { port_ = &port; }

  UpdateRun& Run() { return run_; }
  RunSettings& Settings() { return run_.settings; }
  ModuleLink& Link() { return link_; }

  // --- Start-up phase (app/run/startup_phase.cpp) ---

  enum class StartupEnd {
    Stopped,               // gates only, or no base folder (the status line says why)
    WorkersStarted,        // Test mode: the init-check and FLS threads run
    StagePosted,           // Factory mode: the driver or download stage is posted
    AwaitingConfirmation,  // the warning is due; Next starts the update
    AwaitingRecovery,      // the module is in download mode: the notice that
                           // says so is due; Next writes the carried firmware again
  };
  // The gates (administrator, module, Windows: 3, 4, 5), the work folder and
  // payload (8), the carried firmware (6) and the module's checks (9, 4, 7).
  // Runs on the window's thread while the window is created.
  StartupEnd RunStartupPhase();
  // The work folder made and the carried payload written into it, the run
  // then knowing where the flash tool and the container are; ends the
  // process (8) when a file cannot be written. False when there is no base
  // folder for it (the status line says so). Part of the start-up; the
  // download bench starts its runs here too, so that its flash tool is the
  // carried one, written and later compared as in a real run.
  bool WritePayload();
  // No module under its maker's ID: is there a device that the carried flash
  // driver serves, the module left in download mode? Logs the one it found.
  bool FindModuleInDownloadMode();
  // The gates shared by the start-up and the check, each ending the process
  // with its code: an elevated administrator (3); the module under its
  // maker's ID or in download mode (4), ModuleInDownloadMode telling which;
  // Windows 8 or later (5).
  void RequireElevatedAdministrator();
  void RequireModule();
  void RequireSupportedWindows();
  // A payload that could not be written: the line saying why, then 8.
  [[noreturn]] void EndOnPayloadFailure(const ExtractionOutcome& extraction);

  // --- The check (app/run/check_run.cpp) ---

  // -Check, on the start routine's thread, with no window: the start-up's
  // gates and identities with query commands only, then 7, 22 or 23 (or
  // the start-up's failure codes). Installs no driver, starts no flash
  // tool, changes neither the module nor the journal; its work folder goes
  // at every end.
  [[noreturn]] void RunCheck();

  // --- The interrupted-update journal (app/run/journal_steps.cpp) ---

  // A module found in download mode: the journal's entry decides whether
  // this mode writes it again. Ends the run (4) when it does not.
  void DecideOnModuleInDownloadMode();
  // Before the reset, or before the tool flashes a module found in download
  // mode: the entry with its attempt count, flushed to disk.
  void WriteJournalEntry();
  // The module answers in normal mode: it is not stranded, whatever its
  // version, so the entry goes.
  void ClearJournalEntry();
  // Connection, identity, validity and (Factory, PKNU, Service) whether the
  // carried firmware is newer; every failure ends the process (9, 4, 7).
  bool CheckModuleForUpdate();
  // Test mode: the init-check and FLS threads; a thread that cannot start
  // ends the run (9, 6) with a line naming it.
  void StartTestModeThreads();
  // Test mode: the same checks on a thread, waiting up to 5000 ms for the
  // carried firmware's identity; posts the driver or download stage or ends
  // the process (9, 4, 11). Takes a ThreadStartRecord.
  static DWORD WINAPI ThreadInitCheck(LPVOID record);
  // Test mode: InspectFls on a thread of its own, then the firmware's
  // identity shown. Takes a ThreadStartRecord.
  static DWORD WINAPI FlsInspectionThread(LPVOID record);
  // Has the container tool unpack the container and takes the firmware's
  // identity from it; ends the process (6) when the tool cannot be started.
  void InspectFls();
  // The module's identity into the run, then shown. Always 0.
  int GetDeviceInformation();

  // --- Update phase: hand-overs (app/run/update_phase.cpp) ---

  // Whether the flash-mode driver is installed; sets FlashDriverPreinstalled.
  bool CheckFlashUsbDriver();
  // The driver stage, or the download stage when the driver is there.
  void PostDriverOrDownloadStage();
  // A stage starts only in its turn: the run notes the stage it posts, and
  // the message (or the hidden Upgrade button) is taken once, only for the
  // stage that is due. Any program on the desktop can post the messages.
  void PostStage(NextStage stage);
  // WM_INSTALL_DRIVER: the driver-installation thread, once per run.
  void OnInstallDriver();
  // WM_START_DOWNLOAD: the download thread.
  void OnStartDownload();
  // The hidden Upgrade button, and the message: the download thread, once per run.
  void StartDownloadStage();
  // WM_UPDATE_FINISH: the finishing thread, only after the verification.
  void OnUpdateFinish();
  // Whether Next may still do anything: not once Cancel was taken, nor once
  // the update has started (a line says why it does nothing).
  bool NextAllowed();
  // Next, once confirmed: the driver or download stage, taken once per run
  // and never after Cancel. False (with a line) when it starts nothing.
  bool StartUpdate();
  // Cancel: the cancel thread (exit code 10); returns at once. Refused once
  // the update has started. A cancel thread that cannot start does the
  // cancel's work on the calling (window's) thread.
  void OnCancelButton();
  // True once Cancel was taken: the run only waits for its end.
  bool Cancelling() const { return leaving_ == Leaving::Cancelling; }

  // --- Stages (app/run/driver_stage.cpp, download_stage.cpp, verify_stage.cpp, finish_stage.cpp) ---

  // The driver thread's work: posts the download stage or ends the process
  // (12, 13, 14).
  void InstallFlashDriver();
  // The download thread: builds the tool's command line and runs it.
  static DWORD WINAPI DownloadThreadProc(LPVOID flow);
  // Runs the flash tool and follows its output. True when the download
  // completed (the verification has then been started); every failure ends
  // the process (15, 16, 17).
  bool StartDownLoadProcess(const std::wstring& toolPath, const std::wstring& commandLine);
  // The download's reset of the module; the status line says so when there
  // is no channel. A module found in download mode at start-up is already
  // there: the request is answered without a command.
  bool ResetModule();
  // Waits for the module to come back and compares its version, then waits
  // for its function; posts the finishing stage or ends the process (18,
  // 19, 24).
  void ThreadCheckUpdateResult();
  bool CheckUpdateResult();
  // Just before the reset: the module's function level and SIM, one line
  // each, kept for the comparison after the flash (app/run/function_check.cpp).
  void ReadFunctionBeforeReset();
  // After "Verify OK": asks once a second, up to the limit, until what was
  // read before the reset is back. True when it is (or nothing was read to
  // compare), with a line saying so; false with a line of the last answers.
  bool WaitForModuleFunction();
  // What the finishing thread does; ends the process (0).
  [[noreturn]] void FinishUpdate();
  // The finishing stage's removal; ends the process (20) only when the
  // installer cannot be started.
  void UnInstallDriverFuc();

  // True from the flash tool's start until it has ended: the window then
  // neither cancels nor closes, so the tool is never left writing the
  // module with nobody reading it.
  bool FlashToolRunning() const { return flashToolRunning_; }

  // Holds the system awake from the start of the driver or download stage
  // until the process ends. Every request is logged, so a run's log shows it.
  static EXECUTION_STATE WINAPI RequestExecutionState(EXECUTION_STATE flags);

 private:
  UpdateRun run_;
  ModuleLink link_;
  FlashDriver driver_;
  KeepAwake keepAwake_{RequestExecutionState};
  RunPort* port_ = nullptr;

  bool TakeStageTurn(NextStage stage, const char* what);
  // After the payload, for a module found in download mode: the carried
  // firmware's identity, then the stage (Factory, Test) or the notice.
  StartupEnd StartRecovery();
  // Every thread of the run starts here, through the run's thread-start call
  // (tests put one there that fails). Null when it could not start; the
  // system's error is then the thread's last error.
  HANDLE CreateRunThread(LPTHREAD_START_ROUTINE routine, void* parameter, DWORD* id = nullptr);
  // A thread that takes a ThreadStartRecord; its handle is not kept. False
  // (the record released, the last error kept) when it could not start.
  bool StartRecordThread(LPTHREAD_START_ROUTINE routine);
  // The end of a run whose thread `name` could not start with `error`:
  // nothing would hand over or end the run, and an unattended caller would
  // wait for ever.
  [[noreturn]] void EndForThreadStart(const char* name, DWORD error, ExitCode failure, ExitWay way);
  // Starts a stage's thread. A thread that cannot start ends the run with
  // that stage's failure code and a line naming the thread.
  HANDLE StartStageThread(LPTHREAD_START_ROUTINE routine, void* parameter, const char* name, ExitCode failure,
                          ExitWay way, DWORD* id = nullptr);
  void BeginDownloadStage();

  static constexpr int kNoStageDue = -1;
  std::atomic<int> stageDue_{kNoStageDue};
  std::atomic<bool> flashToolRunning_{false};

  // Stage threads: kept, never waited on.
  UniqueHandle driverThread_;
  DWORD driverThreadId_ = 0;
  UniqueHandle downloadThread_;
  DWORD downloadThreadId_ = 0;
  // Who leaves the warning first, Next or Cancel, decides the run: once Cancel
  // was taken (its thread may spend a minute stopping the service before it
  // ends the run with 10) no stage starts, and once the update has started
  // (Next, or a stage posted by the start-up) Cancel is refused, as is a
  // second Next, which would post a stage again. A second Cancel starts no
  // second cancel thread: two would remove the service and exit at once.
  enum class Leaving { Open, Updating, Cancelling };
  std::atomic<Leaving> leaving_{Leaving::Open};
};

}  // namespace q760
