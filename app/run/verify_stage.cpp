// The verification after a download: wait for the module to come back in
// normal mode, read its version again and compare it with the carried one,
// then wait for its function to be back as it was before the reset.
#include "app/run/exit_point.h"
#include "app/texts/text_ids.h"
#include "app/texts/ui_texts.h"
#include "app/run/update_flow.h"
#include "flashing/verify_rule.h"
#include "flashing/verify_schedule.h"
#include "support/app_log.h"
#include "support/exit_route.h"
#include "support/waits.h"

namespace q760 {
void UpdateFlow::ThreadCheckUpdateResult() {
  APPLOG("ThreadCheckUpdateResult enter");
  const DWORD start = ::GetTickCount();
  VerifySchedule schedule;
  bool found = false;
  for (;;) {
    // Unsigned arithmetic keeps the elapsed time right across a tick wrap.
    const DWORD elapsed = ::GetTickCount() - start;
    const VerifySchedule::Step step = schedule.Next(elapsed);
    if (step == VerifySchedule::Step::GiveUp) {
      APPLOG("No normal mode device found within 30s!");
      break;
    }
    if (step == VerifySchedule::Step::Check) {
      if (link_.CheckConnection(run_.OsType)) {
        found = true;
        break;
      }
      continue;
    }
    ::Sleep(schedule.SleepMs(elapsed));
  }

  if (found) {
    // Back in normal mode, whatever version it reports: not stranded.
    ClearJournalEntry();
    if (CheckUpdateResult()) {
      if (!WaitForModuleFunction()) {
        // Written and verified, so the journal stays closed; but the module
        // does not work as it did, and a person has to look at it.
        run_.facts.SetModuleFunctionBack(false);
        // What to do first, then the short status a person sees at once.
        port_->AppendOutput(UiText(IDS_OUTPUT_FUNCTION_NOT_BACK), port_->OutputLength());
        port_->ShowStatus(IDS_STATUS_FUNCTION_NOT_BACK);
        port_->ShowUpdateFailed();
        StopAndDeleteService(kCompanionServiceName);
        APPLOG("Module function not back within %d s, exit=24", run_.settings.functionWaitLimitSeconds);
        ::Sleep(kFailurePauseMs);
        EndRun(ExitCode::ModuleFunctionNotBack, ExitWay::CommonRoute);
      }
      run_.facts.SetModuleFunctionBack(true);
      run_.UpdateVerified = true;
      PostStage(NextStage::Finish);
      return;
    }
    port_->ShowUpdateFailed();
    StopAndDeleteService(kCompanionServiceName);
    APPLOG("Verify return invalid. exit=18");
    ::Sleep(kFailurePauseMs);
    EndRun(ExitCode::VerifyFailed, ExitWay::CommonRoute);
  }
  APPLOG("No devcie found for verify. exit=19");
  port_->ShowVerifyNoDevice();
  port_->ShowUpdateFailed();
  ::Sleep(kFailurePauseMs);
  StopAndDeleteService(kCompanionServiceName);
  EndRun(ExitCode::VerifyDeviceMissing, ExitWay::CommonRoute);
}

bool UpdateFlow::CheckUpdateResult() {
  APPLOG("CheckUpdateResult Enter");
  link_.OpenFoundPort();
  run_.moduleInfo.FwVersion.clear();
  GetDeviceInformation();
  APPLOG("Check result, DevVer:%ws, FlsVer:%ws", run_.moduleInfo.FwVersion.c_str(), run_.flsInfo.FlsVersion.c_str());
  // Exactly the carried version, letter case included; never two that could
  // not be read.
  const bool same = UpdateVerified(run_.moduleInfo.FwVersion, run_.flsInfo.FlsVersion);
  port_->ShowStatus(same ? IDS_STATUS_VERIFY_OK : IDS_STATUS_VERIFY_FAIL);
  if (same) port_->ShowUpToDate();
  // The log stays English whatever the window speaks.
  APPLOG("%s", same ? "Verify OK ! Firmware Updated Successfully !" : "Verify Fail, please try again !");
  APPLOG("CheckUpdateResult  Done");
  return same;
}

}  // namespace q760
