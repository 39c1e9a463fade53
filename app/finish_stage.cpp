// The finishing stage after a verified update: the flash driver goes if this
// run installed it, the work folder goes, PKNU restarts Windows, exit 0.
#include <memory>

#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "app/run_mode.h"
#include "app/thread_start_record.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/housekeeping.h"

namespace q760 {
namespace {

constexpr DWORD kAfterDriverMs = 500;
constexpr DWORD kAfterFolderMs = 2000;

DWORD WINAPI FinishingThread(LPVOID parameter) {
  std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(parameter));
  CFlashOneKeyMFCDlg* dialog = record->dialog;
  record.reset();
  dialog->FinishUpdate();
}

}  // namespace

void CFlashOneKeyMFCDlg::OnUpdateFinish() {
  // Only the verification's own hand-over starts the clean-up, and only
  // once: the message can be posted by any program on the desktop, and a
  // stray one must not report an update as done.
  if (!UpdateVerified || finishStarted_) return;
  APPLOG("Start clear temp files process");
  if (StartWorkerThread(FinishingThread, this, hwnd_)) finishStarted_ = true;
}

void CFlashOneKeyMFCDlg::FinishUpdate() {
  StopAndDeleteService(kCompanionServiceName);
  // A driver that was there before this run stays.
  if (!FlashDriverPreinstalled) UnInstallDriverFuc();
  ::Sleep(kAfterDriverMs);
  std::wstring folder = WorkFolder;
  const size_t last = folder.find_last_of(L'\\');
  if (last != std::wstring::npos) folder.erase(last);
  if (!folder.empty()) DeleteDirectory(folder);
  ::Sleep(kAfterFolderMs);
  if (ProcessRunMode() == RunMode::PKNU) RestartWindows(true, restartRequest);
  APPLOG("Complete process done, exit= 0 .");
  ExitWithCode(ToInt(ExitCode::Completed));
}

}  // namespace q760
