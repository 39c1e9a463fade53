// The update phase's hand-overs: the handlers of the private messages start
// each stage's thread, once per run. The messages can be posted by any
// program on the desktop: a stray one must neither start a second flash tool
// nor report an update as done.
#include <windows.h>

#include "app/exit_point.h"
#include "app/status_texts.h"
#include "app/thread_start_record.h"
#include "app/update_flow.h"
#include "support/app_log.h"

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
  port_->PostNextStage(CheckFlashUsbDriver() ? NextStage::Download : NextStage::Driver);
}

void UpdateFlow::OnInstallDriver() {
  if (driverThread_) return;  // one installation per run, whoever posts the message again
  APPLOG("Start install driver");
  port_->ShowStatus(kStatusInstallDriver);
  keepAwake_.Start();
  driverThread_.reset(::CreateThread(nullptr, 0, DriverThread, this, 0, &driverThreadId_));
}

void UpdateFlow::OnStartDownload() {
  APPLOG("MsgFuc to start download thread");
  StartDownloadStage();
}

void UpdateFlow::StartDownloadStage() {
  if (downloadThread_) return;  // one download per run: two tools would fight over the module
  APPLOG("Start download thread");
  port_->ShowDownloadView();
  keepAwake_.Start();
  downloadThread_.reset(::CreateThread(nullptr, 0, DownloadThreadProc, this, 0, &downloadThreadId_));
}

}  // namespace q760
