// The start-up phase, run while the window is created and still hidden:
// the gates (every failure ends the process before the user sees anything),
// the payload, the identities of module and carried firmware, and the
// compatibility rule. Test mode moves the module and firmware work onto two
// threads so the window shows at once.
#include <cstdlib>
#include <memory>

#include "app/exit_code.h"
#include "app/main_dialog.h"
#include "app/run_mode.h"
#include "app/status_texts.h"
#include "app/thread_start_record.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "support/environment_rules.h"
#include "support/exit_route.h"

namespace q760 {
namespace {

constexpr int kModuleBaudRate = 115200;
// How long the init-check thread waits for the carried firmware's identity,
// counted from the end of the module query, and how often it looks.
constexpr DWORD kFlsInfoWaitMs = 5000;
constexpr DWORD kFlsInfoPollMs = 10;
// How long a status text of the init-check thread stays before the exit.
constexpr DWORD kStatusShowMs = 3000;

void PostStatus(HWND window, const wchar_t* text) {
  ::PostMessageW(window, WM_UPDATE_INFO, ShowStatusText, reinterpret_cast<LPARAM>(text));
}

}  // namespace

BOOL CFlashOneKeyMFCDlg::OnInitDialog() {
  // 1. The controls the window drives by object.
  statusLine = Item(IDC_STATUS_LINE);
  outputBox = Item(IDC_OUTPUT_BOX);
  progressBar = Item(IDC_PROGRESS);
  logButton = Item(IDC_LOG_BUTTON);

  // 2.-3.
  SetProgramIcons();
  APPLOG("....Application Begin....");

  // 4. Administrators only.
  if (!IsUserAdministrator()) {
    APPLOG("[error]Current user has no administrator privileges. exit=3");
    std::exit(ToInt(ExitCode::NotAdministrator));
  }
  APPLOG("[ok]Current user has administrator rights.");

  // 5.-6.
  EnlargeFonts();
  ArrangePictures();

  // 7. The module must be there.
  GetDeviceHardID();
  if (DeviceHardID.empty()) {
    APPLOG("No device connected.exit=4");
    std::exit(ToInt(ExitCode::NoValidDevice));
  }

  // 8. Chooses the payload set.
  Is64BitWindows = IsNativeWindows64();

  // 9. Windows 8 or later.
  OsType = GetOsType();
  APPLOG("OS type = %d ,(win7==1,win8orlater == 2) !", OsType);
  if (OsType != kOsWindows8OrLater) {
    APPLOG("The Operator System does not support.exit=5");
    std::exit(ToInt(ExitCode::UnsupportedOs));
  }

  if (startupGatesOnly) return TRUE;

  // 10. Without a base folder the phase stops here; the status line says why
  // and Cancel is the way out.
  if (!BuildWorkFolderPath()) return TRUE;

  // 11.
  ExtractPayload();

  // 12. The messages posted here are handled once this returns.
  switch (ProcessRunMode()) {
    case RunMode::Test:
      SetProgressView(true);
      StartWorkerThread(ThreadInitCheck, this, hwnd_);
      StartWorkerThread(FlsInspectionThread, this, hwnd_);
      break;
    case RunMode::Factory:
      SetProgressView(true);
      InspectFls();
      ::PostMessageW(hwnd_, WM_UPDATE_INFO, ShowFlsInfo, 0);
      CheckModuleForUpdate();
      ::PostMessageW(hwnd_, CheckFlashUsbDriver() ? WM_START_DOWNLOAD : WM_INSTALL_DRIVER, 0, 0);
      break;
    case RunMode::Normal:
    case RunMode::PKNU:
    case RunMode::Service:
      InspectFls();
      ::PostMessageW(hwnd_, WM_UPDATE_INFO, ShowFlsInfo, 0);
      CheckModuleForUpdate();
      ConfirmStage = 1;
      ShowWarning();
      break;
  }
  return TRUE;
}

bool CFlashOneKeyMFCDlg::CheckModuleForUpdate() {
  if (!CheckConnection()) {
    APPLOG("Check module connect fail (Can not open device),exit = 9");
    std::exit(ToInt(ExitCode::DeviceOpenFailed));
  }
  // A port that does not open makes the query below come back empty, and
  // the validity check ends the run.
  if (ComPortFound && !serialPort.IsOpen()) serialPort.Open(ComPortName, kModuleBaudRate);
  GetDeviceInformation();
  if (!IsModuleValid()) {
    APPLOG("Not valid device to be upgraded, eixt=4");
    std::exit(ToInt(ExitCode::NoValidDevice));
  }
  const RunMode mode = ProcessRunMode();
  if ((mode == RunMode::Factory || mode == RunMode::PKNU || mode == RunMode::Service) && !IsFWNewerThanInDevice()) {
    APPLOG("The fls is not newer than the fw in device! No need update,exit=7 .");
    StopAndDeleteService(kCompanionServiceName);
    ExitWithCode(ToInt(ExitCode::NoUpdateNeeded));
  }
  return true;
}

DWORD WINAPI CFlashOneKeyMFCDlg::ThreadInitCheck(LPVOID parameter) {
  std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(parameter));
  CFlashOneKeyMFCDlg& dialog = *record->dialog;
  const HWND window = record->window;

  if (!dialog.CheckConnection()) {
    record.reset();
    PostStatus(window, kStatusCanNotOpenDevice);
    ::Sleep(kStatusShowMs);
    APPLOG("Can not open device, eixt=9");
    std::exit(ToInt(ExitCode::DeviceOpenFailed));
  }
  if (dialog.ComPortFound && !dialog.serialPort.IsOpen()) dialog.serialPort.Open(dialog.ComPortName, kModuleBaudRate);
  dialog.GetDeviceInformation();

  // The FLS thread (or the window, when it shows the FLS fields) sets the
  // flag; brief sleeps keep this from spinning a core.
  const DWORD start = ::GetTickCount();
  while (!dialog.FlsInfoReady) {
    if (::GetTickCount() - start > kFlsInfoWaitMs) {
      PostStatus(window, kStatusNoFlsFile);
      record.reset();
      APPLOG("No fls found, eixt=11");
      std::exit(ToInt(ExitCode::NoFlsInfo));
    }
    ::Sleep(kFlsInfoPollMs);
  }

  if (!dialog.IsModuleValid()) {
    PostStatus(window, kStatusNotValidDevice);
    ::Sleep(kStatusShowMs);
    record.reset();
    APPLOG("Not valid device to be upgraded!, eixt=4");
    std::exit(ToInt(ExitCode::NoValidDevice));
  }
  // Test mode flashes the carried firmware whatever the module runs.
  ::PostMessageW(window, dialog.CheckFlashUsbDriver() ? WM_START_DOWNLOAD : WM_INSTALL_DRIVER, 0, 0);
  return 0;
}

}  // namespace q760
