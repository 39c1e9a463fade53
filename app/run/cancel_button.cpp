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

// The cancel's work: in Service mode stopping and removing the companion
// service can take up to a minute.
[[noreturn]] void CancelRun() {
  StopAndDeleteService(kCompanionServiceName);
  if (SingleInstanceMutex() != nullptr) {
    ::CloseHandle(SingleInstanceMutex());
    SingleInstanceMutex() = nullptr;
  }
  APPLOG("Click the cancel button,exit=10.");
  EndRun(ExitCode::Cancelled, ExitWay::CommonRoute);
}

DWORD WINAPI CancelThread(LPVOID parameter) {
  std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(parameter));
  record.reset();
  CancelRun();
}

}  // namespace

void UpdateFlow::OnCancelButton() {
  // Cancel is disabled while the flash tool runs; a click that still
  // arrives (a posted message) is refused.
  if (flashToolRunning_) {
    APPLOG("Cancel refused: the flash tool is writing the module");
    return;
  }
  // Cancel is hidden once the update has started; a click that still
  // arrives is refused too: the run would end with 10 in the middle of a
  // stage. A second click while the cancel thread is on its way out starts
  // no second one.
  Leaving open = Leaving::Open;
  if (!leaving_.compare_exchange_strong(open, Leaving::Cancelling)) {
    if (open == Leaving::Updating) APPLOG("Cancel refused: the update has started");
    return;
  }
  // Removing the companion service can take a while; the window keeps
  // answering meanwhile, on its own thread when it can.
  if (StartRecordThread(CancelThread)) return;
  APPLOG("Cannot start the cancel thread, error=%u: the window's thread cancels",
         static_cast<unsigned>(::GetLastError()));
  CancelRun();
}

}  // namespace q760
