#include "testkit/driver_stage_host.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "app/application.h"
#include "app/run/update_flow.h"
#include "app/window/window_run_port.h"
#include "firmware/payload_extraction.h"
#include "firmware/payload_layout.h"
#include "support/app_log.h"
#include "support/environment_checks.h"
#include "trust/secure_files.h"
#include "trust/work_folder.h"

int wmain(int argc, wchar_t** argv) {
  using namespace q760;
  if (argc < 3) return testkit::kHostBadArguments;
  const std::wstring step = argv[1];
  if (step == L"extract") {
    const std::wstring folder = std::wstring(argv[2]) + L"\\";
    for (const PayloadFile& file : FilesUsedBy(PayloadChild::DriverInstaller, IsNativeWindows64())) {
      const std::wstring target = folder + file.fileName;
      ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(target.c_str());
      DWORD error = 0;
      if (ExtractResourceFile(target, file.resourceId, file.resourceType, error) != ResourceWrite::Written) {
        return testkit::kHostExtractFailed;
      }
    }
    return testkit::kHostExtracted;
  }
  SetUnattendedErrorMode();
  AppLog::Instance().SetPath(kAppLogPath);
  AppLog::Instance().Enable(true);

  // Never destroyed, as in the product: the step may end the process. No
  // window here: the port posts the hand-over to this thread's own queue.
  auto* flow = new UpdateFlow();
  auto* port = new WindowRunPort();
  port->Attach(nullptr);
  flow->AttachPort(*port);
  // Given without its closing backslash, which would escape a closing quote.
  flow->Run().WorkFolder = std::wstring(argv[2]) + L"\\";
  flow->Run().Is64BitWindows = IsNativeWindows64();  // as the start-up sets it
  // Held as the product holds the work folder it made: the installer is
  // started only from the held folder.
  HoldWorkFolder(flow->Run().WorkFolder, OpenFolderNoFollow(argv[2], kHeldFolderAccess));
  if (argc > 3) flow->Settings().driverWaitLimitSeconds = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
  if (argc > 4) flow->Settings().driverInstallerLimitMs = std::wcstoul(argv[4], nullptr, 10);

  if (step == L"install") {
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    flow->InstallFlashDriver();
    const bool posted = ::PeekMessageW(&message, nullptr, WM_START_DOWNLOAD, WM_START_DOWNLOAD, PM_REMOVE) != 0;
    return posted ? testkit::kHostInstallPostedDownload : testkit::kHostInstallPostedNothing;
  }
  if (step == L"remove") {
    flow->UnInstallDriverFuc();
    return testkit::kHostRemoveReturned;
  }
  return testkit::kHostBadArguments;
}
