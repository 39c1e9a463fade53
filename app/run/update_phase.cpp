// The update phase's hand-overs: the handlers of the private messages start
// each stage's thread, once per run. The messages can be posted by any
// program on the desktop: a stray one must neither start a second flash tool
// nor report an update as done.
#include <windows.h>

#include "app/run/exit_point.h"
#include "app/texts/text_ids.h"
#include "app/run/thread_start_record.h"
#include "app/run/update_flow.h"
#include "support/app_log.h"
#include "support/exit_route.h"

namespace q760 {
namespace {

DWORD WINAPI DriverThread(LPVOID flow) {
  static_cast<UpdateFlow*>(flow)->InstallFlashDriver();
  return 0;
}

}  // namespace

EXECUTION_STATE WINAPI UpdateFlow::RequestExecutionState(EXECUTION_STATE flags) {
  const EXECUTION_STATE previous = ::SetThreadExecutionState(flags);
  APPLOG("SetThreadExecutionState 0x%08lX, previous 0x%08lX", static_cast<unsigned long>(flags),
         static_cast<unsigned long>(previous));
  return previous;
}

bool UpdateFlow::CheckFlashUsbDriver() {
  run_.FlashDriverPreinstalled = driver_.CheckFlashUsbDriver();
  return run_.FlashDriverPreinstalled;
}

void UpdateFlow::PostDriverOrDownloadStage() {
  PostStage(CheckFlashUsbDriver() ? NextStage::Download : NextStage::Driver);
}

namespace {

void LogNextIgnored(bool cancelling) {
  APPLOG(cancelling ? "Next ignored: the run is being cancelled" : "Next ignored: the update has started");
}

}  // namespace

bool UpdateFlow::NextAllowed() {
  const Leaving now = leaving_;
  if (now == Leaving::Open) return true;
  LogNextIgnored(now == Leaving::Cancelling);
  return false;
}

bool UpdateFlow::StartUpdate() {
  Leaving open = Leaving::Open;
  if (!leaving_.compare_exchange_strong(open, Leaving::Updating)) {
    LogNextIgnored(open == Leaving::Cancelling);
    return false;
  }
  PostDriverOrDownloadStage();
  return true;
}

void UpdateFlow::PostStage(NextStage stage) {
  // From the first stage on, the update runs to its end: Cancel is refused.
  Leaving open = Leaving::Open;
  leaving_.compare_exchange_strong(open, Leaving::Updating);
  // Noted first: the window may take the message before PostNextStage returns.
  stageDue_ = static_cast<int>(stage);
  port_->PostNextStage(stage);
}

bool UpdateFlow::TakeStageTurn(NextStage stage, const char* what) {
  // A stage noted before Cancel was taken (a posted click) still starts
  // nothing: the cancel thread ends the run.
  if (Cancelling()) {
    APPLOG("%s ignored: the run is being cancelled", what);
    return false;
  }
  int due = static_cast<int>(stage);
  if (stageDue_.compare_exchange_strong(due, kNoStageDue)) return true;
  APPLOG("%s ignored: not its stage", what);
  return false;
}

HANDLE UpdateFlow::CreateRunThread(LPTHREAD_START_ROUTINE routine, void* parameter, DWORD* id) {
  return run_.settings.createThread(nullptr, 0, routine, parameter, 0, id);
}

bool UpdateFlow::StartRecordThread(LPTHREAD_START_ROUTINE routine) {
  auto* record = new ThreadStartRecord{this};
  HANDLE thread = CreateRunThread(routine, record);
  if (thread == nullptr) {
    const DWORD error = ::GetLastError();
    delete record;
    ::SetLastError(error);
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

void UpdateFlow::EndForThreadStart(const char* name, DWORD error, ExitCode failure, ExitWay way) {
  if (way == ExitWay::CommonRoute) StopAndDeleteService(kCompanionServiceName);
  APPLOG("Cannot start the %s thread, error=%u, exit=%d", name, static_cast<unsigned>(error), ToInt(failure));
  EndRun(failure, way);
}

HANDLE UpdateFlow::StartStageThread(LPTHREAD_START_ROUTINE routine, void* parameter, const char* name,
                                    ExitCode failure, ExitWay way, DWORD* id) {
  HANDLE thread = CreateRunThread(routine, parameter, id);
  if (thread != nullptr) return thread;
  EndForThreadStart(name, ::GetLastError(), failure, way);
}

void UpdateFlow::OnInstallDriver() {
  if (!TakeStageTurn(NextStage::Driver, "WM_INSTALL_DRIVER")) return;
  if (driverThread_) return;  // one installation per run, whoever posts the message again
  APPLOG("Start install driver");
  port_->ShowStatus(IDS_STATUS_INSTALL_DRIVER);
  keepAwake_.Start();
  driverThread_.reset(StartStageThread(DriverThread, this, "driver installation", ExitCode::DriverInstallerStartFailed,
                                       ExitWay::Direct, &driverThreadId_));
}

void UpdateFlow::OnStartDownload() {
  if (!TakeStageTurn(NextStage::Download, "WM_START_DOWNLOAD")) return;
  APPLOG("MsgFuc to start download thread");
  BeginDownloadStage();
}

void UpdateFlow::StartDownloadStage() {
  if (!TakeStageTurn(NextStage::Download, "Upgrade")) return;
  BeginDownloadStage();
}

void UpdateFlow::BeginDownloadStage() {
  if (downloadThread_) return;  // one download per run: two tools would fight over the module
  APPLOG("Start download thread");
  port_->ShowDownloadView();
  keepAwake_.Start();
  downloadThread_.reset(
      StartStageThread(DownloadThreadProc, this, "download", ExitCode::DownloadFailed, ExitWay::CommonRoute,
                       &downloadThreadId_));
}

}  // namespace q760
