// Cancel: the user leaves before the update starts.
#include <memory>

#include "app/application.h"
#include "app/run/exit_point.h"
#include "app/run/thread_start_record.h"
#include "app/run/update_flow.h"
#include "support/app_log.h"
#include "support/exit_route.h"

namespace q760 {
namespace {

DWORD WINAPI CancelThread(LPVOID parameter) {
  std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(parameter));
  StopAndDeleteService(kCompanionServiceName);
  if (SingleInstanceMutex() != nullptr) {
    ::CloseHandle(SingleInstanceMutex());
    SingleInstanceMutex() = nullptr;
  }
  record.reset();
  APPLOG("Click the cancel button,exit=10.");
  EndRun(ExitCode::Cancelled, ExitWay::CommonRoute);
}

}  // namespace

void UpdateFlow::OnCancelButton() {
  // Removing the companion service can take a while; the window keeps
  // answering meanwhile.
  if (cancelStarted_) return;
  // Cancel is disabled while the flash tool runs; a click that still
  // arrives (a posted message) is refused.
  if (flashToolRunning_) {
    APPLOG("Cancel refused: the flash tool is writing the module");
    return;
  }
  if (StartWorkerThread(CancelThread, this)) cancelStarted_ = true;
}

}  // namespace q760
