#include "app/run/status_texts.h"

namespace q760 {

const wchar_t kStatusInitializing[] = L"Initializing,waitting...";
const wchar_t kStatusNoBaseFolder[] = L"Gets the current directory abnormal,Please modify directory to try again";
// One line of the status line at every display scale.
const wchar_t kStatusNoCarriedVersion[] = L"The firmware version of this package cannot be read. Press Cancel.";
const wchar_t kStatusNoFlsFile[] = L"Error:No fls file found!";
const wchar_t kStatusNotValidDevice[] = L"Not valid device to be upgraded!";
const wchar_t kStatusCanNotOpenDevice[] = L"Can not open device!";
const wchar_t kStatusInstallDriver[] = L"Install FlashUSB driver...";
const wchar_t kStatusCreatePipe[] = L"Create Download Pipe ...";
const wchar_t kStatusCreatePipeFailed[] = L"Create pipe fail,Close and try again!";
const wchar_t kStatusDownloadProcessStart[] = L"Download Process start...";
const wchar_t kStatusRestartingModule[] = L"Restarting moudel...";
const wchar_t kStatusRestartModuleSuccess[] = L"Restart module success!";
const wchar_t kStatusRestartModuleFail[] = L"Restart module fail";
const wchar_t kStatusResetNoDevice[] = L"No device,Restart moudel abnormal";
const wchar_t kStatusSynchronized[] = L"Synchronization success";
const wchar_t kStatusDownloading[] = L"Downloading...";
const wchar_t kStatusDownloadSuccess[] = L"Download Success!";
const wchar_t kStatusDownloadFinished[] = L"Download Finished Successfully!";
const wchar_t kStatusVerifyDevice[] = L"Verify Device...";
const wchar_t kStatusRestartTimeout[] = L"Download fail,Restart module timeout";
const wchar_t kStatusSendDataFail[] = L"Download fail,Send data fail";
const wchar_t kStatusDownloadFail[] = L"Download Fail!";
const wchar_t kStatusVerifyOk[] = L"Verify OK ! Firmware Updated Successfully !";
const wchar_t kStatusVerifyFail[] = L"Verify Fail, please try again !";
const wchar_t kStatusVerifyNoDevice[] = L"Cannot connect device for verify.";

const wchar_t kStatusFormatCreateProcessFailed[] = L"CreateProcess DownloadTool Failed:%u,Close and try again!";
const wchar_t kStatusFormatDownloadingPercent[] = L"Downloading...%d%%";

namespace {

const wchar_t* const kKnownTexts[] = {
    kStatusInitializing,
    kStatusNoBaseFolder,
    kStatusNoCarriedVersion,
    kStatusNoFlsFile,
    kStatusNotValidDevice,
    kStatusCanNotOpenDevice,
    kStatusInstallDriver,
    kStatusCreatePipe,
    kStatusCreatePipeFailed,
    kStatusDownloadProcessStart,
    kStatusRestartingModule,
    kStatusRestartModuleSuccess,
    kStatusRestartModuleFail,
    kStatusResetNoDevice,
    kStatusSynchronized,
    kStatusDownloading,
    kStatusDownloadSuccess,
    kStatusDownloadFinished,
    kStatusVerifyDevice,
    kStatusRestartTimeout,
    kStatusSendDataFail,
    kStatusDownloadFail,
    kStatusVerifyOk,
    kStatusVerifyFail,
    kStatusVerifyNoDevice,
};

}  // namespace

bool IsKnownStatusText(std::intptr_t lparam) {
  // Addresses as integers: the value may point anywhere, or nowhere.
  const auto address = static_cast<std::uintptr_t>(lparam);
  for (const wchar_t* text : kKnownTexts) {
    if (reinterpret_cast<std::uintptr_t>(text) == address) return true;
  }
  return false;
}

}  // namespace q760
