#pragma once

// The fixed texts of the status line (control 1000).
//
// WM_UPDATE_INFO with ShowStatusText carries a text as a pointer in lParam.
// Any process on the desktop can post that message, so the window shows a
// text only when lParam is the address of one of the constants below
// (IsKnownStatusText) and ignores the message otherwise: a stray pointer must
// not crash the program in the middle of a flash. Post the constants
// themselves, never a copy or a buffer of your own:
//
//   ::PostMessageW(window, WM_UPDATE_INFO, ShowStatusText,
//                  reinterpret_cast<LPARAM>(kStatusCanNotOpenDevice));
//
// The texts are exact, misspellings included. Stages that set the status
// line directly from their own thread use the same constants.
// Portable: no windows.h.

#include <cstdint>

namespace q760 {

// Start-up: work folder.
extern const wchar_t kStatusInitializing[];   // "Initializing,waitting..."
extern const wchar_t kStatusNoBaseFolder[];   // "Gets the current directory abnormal,..."
// Start-up: the carried firmware's version could not be read, so an update
// could never be verified.
extern const wchar_t kStatusNoCarriedVersion[];
// Start-up: the init-check thread, before it ends the process.
extern const wchar_t kStatusNoFlsFile[];         // "Error:No fls file found!"
extern const wchar_t kStatusNotValidDevice[];    // "Not valid device to be upgraded!"
extern const wchar_t kStatusCanNotOpenDevice[];  // "Can not open device!"
// Driver installation.
extern const wchar_t kStatusInstallDriver[];  // "Install FlashUSB driver..."
// Download.
extern const wchar_t kStatusCreatePipe[];            // "Create Download Pipe ..."
extern const wchar_t kStatusCreatePipeFailed[];      // "Create pipe fail,Close and try again!"
extern const wchar_t kStatusDownloadProcessStart[];  // "Download Process start..."
extern const wchar_t kStatusRestartingModule[];      // "Restarting moudel..."
extern const wchar_t kStatusRestartModuleSuccess[];  // "Restart module success!"
extern const wchar_t kStatusRestartModuleFail[];     // "Restart module fail"
extern const wchar_t kStatusResetNoDevice[];         // "No device,Restart moudel abnormal"
extern const wchar_t kStatusSynchronized[];          // "Synchronization success"
extern const wchar_t kStatusDownloading[];           // "Downloading..."
extern const wchar_t kStatusDownloadSuccess[];       // "Download Success!"
extern const wchar_t kStatusDownloadFinished[];      // "Download Finished Successfully!"
extern const wchar_t kStatusVerifyDevice[];          // "Verify Device..."
extern const wchar_t kStatusRestartTimeout[];        // "Download fail,Restart module timeout"
extern const wchar_t kStatusSendDataFail[];          // "Download fail,Send data fail"
extern const wchar_t kStatusDownloadFail[];          // "Download Fail!"
// Verification.
extern const wchar_t kStatusVerifyOk[];        // "Verify OK ! Firmware Updated Successfully !"
extern const wchar_t kStatusVerifyFail[];      // "Verify Fail, please try again !"
extern const wchar_t kStatusVerifyNoDevice[];  // "Cannot connect device for verify."

// Formats (swprintf) of the two status texts that carry a number. A
// formatted text lives in a buffer, so it is set on the control directly and
// never posted; IsKnownStatusText does not accept these.
extern const wchar_t kStatusFormatCreateProcessFailed[];  // "CreateProcess DownloadTool Failed:%u,Close and try again!"
extern const wchar_t kStatusFormatDownloadingPercent[];   // "Downloading...%d%%" -> "Downloading...42%"

// True when `lparam` is the address of one of the fixed texts above (the
// formats excepted). Compares addresses only; never reads through `lparam`.
bool IsKnownStatusText(std::intptr_t lparam);

}  // namespace q760
