#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "app/resource_ids.h"
#include "support/handles.h"
#include "support/keep_awake.h"
#include "module/mbim_control.h"
#include "module/serial_port.h"

namespace q760 {

// Private messages of the main window; all are posted, never sent.
constexpr UINT WM_UPDATE_INFO = WM_USER + 0x101;     // 0x501
constexpr UINT WM_INSTALL_DRIVER = WM_USER + 0x103;  // 0x503
constexpr UINT WM_UPDATE_FINISH = WM_USER + 0x104;   // 0x504
constexpr UINT WM_START_DOWNLOAD = WM_USER + 0x105;  // 0x505

// wParam kinds of WM_UPDATE_INFO.
enum UpdateInfoKind : WPARAM {
  ShowModuleInfo = 0,
  ShowFlsInfo = 1,
  ShowStatusText = 2,  // lParam: one of the constants of app/status_texts.h; anything else is ignored
  ShowVerifyNoDevice = 3,
};

struct ModuleInfo {
  std::wstring ModuleID;
  std::wstring FwVersion;
  std::wstring IMEI;
};

struct FlsInfo {
  std::wstring FlsModuleID;  // at most 20 characters
  std::wstring FlsVersion;   // at most 40 characters
};

// The main window and the owner of all workflow state. Created once and
// never destroyed while the process runs. The window procedure only
// dispatches to the handlers below; worker threads reach the window only by
// posting messages or setting control texts through the window system.
class CFlashOneKeyMFCDlg {
 public:
  CFlashOneKeyMFCDlg() = default;
  CFlashOneKeyMFCDlg(const CFlashOneKeyMFCDlg&) = delete;
  CFlashOneKeyMFCDlg& operator=(const CFlashOneKeyMFCDlg&) = delete;

  // Creates the window from template 102 and runs it until it is closed.
  INT_PTR DoModal();
  HWND GetSafeHwnd() const { return hwnd_; }
  HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }

  // Handlers.
  BOOL OnInitDialog();
  void OnCommand(int id, int notification);
  LRESULT OnUpdateInfo(WPARAM kind, LPARAM text);
  void OnClose();

  // --- Window views, start-up gates, environment checks (app/, support/) ---

  // The lower half of the window shows the progress view (true) or the
  // notice view (false).
  void SetProgressView(bool progress);
  // Notice view with `text` in the notice box.
  void ShowNotice(const wchar_t* text);
  // The warning before the update, in the notice view.
  void ShowWarning();
  // The "Progress" label and the bar shown (true) or hidden, and the
  // Upgrade button enabled or disabled with them.
  void ShowProgressBar(bool show);
  void OnLogButton();
  // Start-up steps that shape the window: icons, enlarged fonts, pictures.
  void SetProgramIcons();
  void EnlargeFonts();
  void ArrangePictures();
  // Minimised: paints the program icon (true when it did).
  bool OnPaintIconic();
  HICON OnQueryDragIcon() const { return programIcon; }

  // Presence of the module under its maker's own ID: sets DeviceHardID,
  // clears ComPortFound; returns the last platform error code.
  DWORD GetDeviceHardID();

  // AC power before the update; shows the AC notice and starts the
  // re-check timer when the adapter is missing.
  bool IsACadapterConnected();
  void OnTimer(UINT_PTR id);
  // GetSystemPowerStatus; tests put a stand-in here to make the query fail.
  using PowerStatusQuery = BOOL(WINAPI*)(LPSYSTEM_POWER_STATUS status);
  PowerStatusQuery powerStatusQuery = ::GetSystemPowerStatus;

  // Starts the cancel thread (exit code 10) and returns at once.
  void OnCancelButton();

  // Tests of the window alone end the start-up after the environment gates:
  // no work folder, no container tool, no module query.
  bool startupGatesOnly = false;

  // Controls driven by object; set when the window is created.
  HWND statusLine = nullptr;   // 1000
  HWND outputBox = nullptr;    // 1001
  HWND progressBar = nullptr;  // 1002
  HWND logButton = nullptr;    // 1006
  // Live as long as the window.
  HICON programIcon = nullptr;
  HICON programIconSmall = nullptr;
  UniqueFont sloganFont;
  UniqueFont noticeFont;

  // --- Discovery, serial channel, identity query, compatibility (module/, firmware/) ---

  // Looks for the module's "PC UI" COM port; sets ComPortFound/ComPortName.
  DWORD FindComPort();
  // Opens ComPortName if needed and checks that "AT" gets "OK".
  bool ProbeComPort();
  // Chooses ConnectionKind: the COM port when found, else MBIM when usable.
  bool CheckConnection();
  // Reads model, version and IMEI over the chosen channel into moduleInfo and
  // posts WM_UPDATE_INFO (ShowModuleInfo). Always 0.
  int GetDeviceInformation();
  void GetDeviceInformationBySerial();
  void GetDeviceInformationByMbim();
  // One write, a short settle, one read; false when it went unanswered.
  bool SerialExchange(const std::string& command, std::string& reply);
  // The compatibility rule on moduleInfo and flsInfo, with its log lines.
  bool IsModuleValid();
  bool IsFWNewerThanInDevice();

  // The module's serial AT port.
  SerialPort serialPort;

  // --- MBIM channel, MBIM identity query, module reset (module/) ---

  // Restarts the module into download mode over the chosen channel; true
  // when the command was handed to the module. No reply is awaited.
  bool ResetModule();
  bool ResetModuleBySerial();
  bool ResetModuleByMbim();

  // Direct use of the Mobile Broadband service: the check and the reset.
  MbimControl mbimControl;

  // --- Work folder, payload, carried firmware's identity (firmware/) ---

  // Sets WorkFolder under the temporary folder (else the current directory)
  // and removes a left-over one. False, with a status text, when neither
  // base folder can be had.
  bool BuildWorkFolderPath();
  // Writes the payload set for this Windows into WorkFolder. Ends the
  // process (8) when the folder or one of its files cannot be written.
  void ExtractPayload();
  // Writes one resource as WorkFolder + fileName. False when the resource is
  // missing or empty (logged; the caller goes on).
  bool ExtractResourceFile(const std::wstring& fileName, int resourceId, const std::wstring& resourceType);
  // Has the container tool unpack the container and reads the firmware's
  // identity from the load map. Ends the process (6) when the tool cannot
  // be started.
  void InspectFls();
  // Fills flsInfo from the load map's header and sets FlsInfoReady; leaves
  // both alone when the file cannot be opened (an empty path included).
  void ReadFlsHead(const std::wstring& loadMapPath);
  // Test mode: InspectFls on a thread of its own, then WM_UPDATE_INFO
  // (ShowFlsInfo). Takes a ThreadStartRecord.
  static DWORD WINAPI FlsInspectionThread(LPVOID record);

  // --- Start-up: the module's checks (app/startup_phase.cpp) ---

  // Connection, identity, validity and (Factory, PKNU, Service) whether the
  // carried firmware is newer; every failure ends the process (9, 4, 7).
  bool CheckModuleForUpdate();
  // Test mode: the same checks on a thread, waiting up to 5000 ms for the
  // carried firmware's identity; posts the driver or download message or
  // ends the process (9, 4, 11). Takes a ThreadStartRecord.
  static DWORD WINAPI ThreadInitCheck(LPVOID record);

  // --- Flash driver: check, installation, removal (flashing/, app/driver_stage.cpp) ---

  // Whether the flash-mode driver is installed; sets FlashDriverPreinstalled.
  bool CheckFlashUsbDriver();
  // The same scan for the installation's polling; leaves the flag alone.
  bool FindFlashUsbDriver();
  // The driver-installation thread's work: posts WM_START_DOWNLOAD or ends
  // the process (12, 13, 14).
  void InstallFlashDriver();
  // The finishing stage's removal; ends the process (20) only when the
  // installer cannot be started.
  void UnInstallDriverFuc();
  // Whole seconds the installation waits for Windows to list the driver
  // after the installer has ended; tests shorten it.
  int driverWaitLimitSeconds = 50;

  // --- Update phase: handlers and finish (app/update_phase.cpp, app/finish_stage.cpp) ---

  // Next: the confirmation, the AC-power gate, then the driver or download stage.
  void OnNext();
  // WM_INSTALL_DRIVER: the driver-installation thread.
  void OnInstallDriver();
  // WM_START_DOWNLOAD, and the hidden Upgrade button: the download thread.
  void OnStartDownload();
  void StartDownloadStage();
  // WM_UPDATE_FINISH: the finishing thread (driver, work folder, exit 0).
  void OnUpdateFinish();
  // What the finishing thread does; ends the process.
  [[noreturn]] void FinishUpdate();
  // ExitWindowsEx for the PKNU restart; tests put a recorder here.
  using RestartRequestFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
  RestartRequestFunction restartRequest = ::ExitWindowsEx;
  // Stage threads: kept, never waited on.
  UniqueHandle driverThread;
  DWORD driverThreadId = 0;
  UniqueHandle downloadThread;
  DWORD downloadThreadId = 0;

  // --- Update phase: download, verification (app/download_stage.cpp, app/verify_stage.cpp) ---

  // The download thread: builds the tool's command line and runs it.
  static DWORD WINAPI DownloadThreadProc(LPVOID dialog);
  // Runs the flash tool and follows its output. True when the download
  // completed (the verification has then been started); every failure ends
  // the process (15, 16, 17).
  bool StartDownLoadProcess(const std::wstring& toolPath, const std::wstring& commandLine);
  // Waits for the module to come back and compares its version; posts
  // WM_UPDATE_FINISH or ends the process (18, 19).
  void ThreadCheckUpdateResult();
  bool CheckUpdateResult();

  // The output box shows this many characters at most (a normal run whole;
  // the box's own default, about 32 K, is not enough for that).
  static constexpr size_t kOutputBoxLimit = 256 * 1024;
  // How long the download waits for the tool to print anything before it
  // takes the tool for hung; and the step of the progress animations.
  DWORD toolSilenceLimitMs = 5 * 60 * 1000;
  DWORD progressAnimationStepMs = 50;
  int DownloadProgressCount = 0;
  // Holds the system awake from the start of the driver or download stage
  // until the process ends. Every request is logged, so a run's log shows it.
  static EXECUTION_STATE WINAPI RequestExecutionState(EXECUTION_STATE flags);
  KeepAwake keepAwake{RequestExecutionState};

  // Module and connection state.
  std::wstring DeviceHardID;
  std::wstring ComPortName;
  bool ComPortFound = false;
  int ConnectionKind = 0;
  int OsType = 0;
  bool Is64BitWindows = false;
  ModuleInfo moduleInfo;

  // Carried firmware.
  FlsInfo flsInfo;
  std::atomic<bool> FlsInfoReady{false};

  // Update stages.
  int ConfirmStage = 0;
  int PowerTimerActive = 0;
  bool FlashDriverPreinstalled = false;
  bool VerifyPhase = false;
  // Set by the verification just before it hands over to the finishing stage.
  std::atomic<bool> UpdateVerified{false};

  // Work folder (ends in a backslash) and the paths extraction recorded.
  std::wstring WorkFolder;
  std::wstring DownloadToolPath;
  std::wstring FlsFilePath;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void EndModal();

  HWND hwnd_ = nullptr;
  bool modalEnded_ = false;
  // A second click while the cancel thread is still on its way out starts no
  // second one: two threads would remove the service and exit at once.
  bool cancelStarted_ = false;
  bool finishStarted_ = false;
};

}  // namespace q760
