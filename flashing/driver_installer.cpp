#include "flashing/driver_installer.h"

#include "trust/child_start.h"

namespace q760 {

InstallerStart StartDriverInstaller(const std::wstring& exe, const std::wstring& parameters,
                                    const std::wstring& workingFolder) {
  // Never through the shell: see trust/child_start.h. The run is elevated
  // already, so what the installer's manifest asks for is there.
  ChildStart start;
  start.application = exe;
  start.commandLine = L"\"" + exe + L"\" " + parameters;
  start.currentFolder = workingFolder;
  start.tempFolder = workingFolder;
  start.show = SW_SHOW;
  StartedChild started = StartChild(start);
  InstallerStart result;
  if (!started.Started()) {
    result.error = started.error;
    return result;
  }
  result.started = true;
  result.process = std::move(started.process);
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
