// The verification after a download: wait for the module to come back in
// normal mode, read its version again and compare it with the carried one.
#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "flashing/verify_schedule.h"
#include "support/app_log.h"
#include "support/exit_route.h"

namespace q760 {
namespace {
constexpr DWORD kFailurePauseMs = 3000;
constexpr int kBaudRate = 115200;
}  // namespace

void CFlashOneKeyMFCDlg::ThreadCheckUpdateResult() {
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
      if (CheckConnection()) {
        found = true;
        break;
      }
      continue;
    }
    ::Sleep(schedule.SleepMs(elapsed));
  }

  if (found) {
    if (CheckUpdateResult()) {
      UpdateVerified = true;
      ::PostMessageW(GetSafeHwnd(), WM_UPDATE_FINISH, 0, 0);
      return;
    }
    StopAndDeleteService(kCompanionServiceName);
    APPLOG("Verify return invalid. exit=18");
    ::Sleep(kFailurePauseMs);
    ExitWithCode(ToInt(ExitCode::VerifyFailed));
  }
  APPLOG("No devcie found for verify. exit=19");
  ::PostMessageW(GetSafeHwnd(), WM_UPDATE_INFO, ShowVerifyNoDevice, 0);
  ::Sleep(kFailurePauseMs);
  StopAndDeleteService(kCompanionServiceName);
  ExitWithCode(ToInt(ExitCode::VerifyDeviceMissing));
}

bool CFlashOneKeyMFCDlg::CheckUpdateResult() {
  APPLOG("CheckUpdateResult Enter");
  if (ComPortFound && serialPort.IsOpen() == 0) serialPort.Open(ComPortName, kBaudRate);
  moduleInfo.FwVersion.clear();
  GetDeviceInformation();
  APPLOG("Check result, DevVer:%ws, FlsVer:%ws", moduleInfo.FwVersion.c_str(), flsInfo.FlsVersion.c_str());
  // Exactly the carried version, letter case included.
  const bool same = moduleInfo.FwVersion == flsInfo.FlsVersion;
  const wchar_t* text = same ? L"Verify OK ! Firmware Updated Successfully !" : L"Verify Fail, please try again !";
  ::SetWindowTextW(statusLine, text);
  APPLOG("%ws", text);
  APPLOG("CheckUpdateResult  Done");
  return same;
}

}  // namespace q760
