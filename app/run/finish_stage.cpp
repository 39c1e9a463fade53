// The finishing stage after a verified update: the flash driver goes if this
// run installed it, the work folder goes, PKNU restarts Windows, exit 0.
#include "app/run/exit_point.h"
#include "app/run/update_flow.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/housekeeping.h"
#include "support/run_mode.h"
#include "support/waits.h"

namespace q760 {
namespace {

constexpr char kCompletedLine[] = "Complete process done, exit= 0 .";

DWORD WINAPI FinishingThread(LPVOID flow) {
  static_cast<UpdateFlow*>(flow)->FinishUpdate();
}

}  // namespace

void UpdateFlow::OnUpdateFinish() {
  // Only the verification's own hand-over starts the clean-up, and only
  // once: the message can be posted by any program on the desktop, and a
  // stray one must not report an update as done.
  if (!run_.UpdateVerified) return;
  int due = static_cast<int>(NextStage::Finish);
  if (!stageDue_.compare_exchange_strong(due, kNoStageDue)) return;
  APPLOG("Start clear temp files process");
  HANDLE thread =
      StartStageThread(FinishingThread, this, "finishing", ExitCode::DriverUninstallFailed, ExitWay::Direct);
  ::CloseHandle(thread);
}

void UpdateFlow::FinishUpdate() {
  StopAndDeleteService(kCompanionServiceName);
  // A driver that was there before this run stays.
  if (!run_.FlashDriverPreinstalled) UnInstallDriverFuc();
  ::Sleep(kAfterDriverRemovalMs);
  std::wstring folder = run_.WorkFolder;
  const size_t last = folder.find_last_of(L'\\');
  if (last != std::wstring::npos) folder.erase(last);
  if (!folder.empty()) DeleteDirectory(folder);
  ::Sleep(kAfterFolderRemovalMs);
  if (ProcessRunMode() == RunMode::PKNU) {
    // The status record, the result file and the event before the restart
    // is asked for: a fast shutdown may end this process before its exit,
    // and would leave the record saying the attempt never ended.
    ReportRunEndAhead(ExitCode::Completed, kCompletedLine);
    RestartWindows(true, run_.settings.restartRequest);
  }
  APPLOG("%s", kCompletedLine);
  EndRun(ExitCode::Completed, ExitWay::CommonRoute);
}

}  // namespace q760
