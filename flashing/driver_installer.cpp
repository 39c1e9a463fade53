#include "flashing/driver_installer.h"

#include <shellapi.h>

namespace q760 {

InstallerStart StartDriverInstaller(const std::wstring& exe, const std::wstring& parameters,
                                    const std::wstring& workingFolder) {
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.lpFile = exe.c_str();
  start.lpParameters = parameters.c_str();
  start.lpDirectory = workingFolder.c_str();
  start.nShow = SW_SHOW;
  InstallerStart result;
  if (!::ShellExecuteExW(&start)) {
    result.error = ::GetLastError();
    return result;
  }
  result.started = true;
  result.process.reset(start.hProcess);
  return result;
}

DWORD WaitForInstallerExit(const InstallerStart& started) {
  if (!started.process) return 0;
  // The installer decides how long it takes; its end always ends this wait.
  ::WaitForSingleObject(started.process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(started.process.get(), &code);
  return code;
}

}  // namespace q760
