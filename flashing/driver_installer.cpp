#include "flashing/driver_installer.h"

#include "support/waits.h"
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
  start.inKillOnCloseJob = true;
  StartedChild started = StartChild(start);
  InstallerStart result;
  if (!started.Started()) {
    result.error = started.error;
    return result;
  }
  result.started = true;
  result.process = std::move(started.process);
  result.job = std::move(started.job);
  return result;
}

InstallerEnd WaitForInstallerExit(InstallerStart& started, DWORD limitMs) {
  InstallerEnd end;
  if (!started.process) return end;
  if (::WaitForSingleObject(started.process.get(), limitMs) == WAIT_TIMEOUT) {
    end.overLimit = true;
    ::TerminateJobObject(started.job.get(), kInstallerEndedExitCode);
    // Ending is asynchronous; it is over once the process is signalled. A
    // process that does not go (the system holds it in a driver call) is
    // left to the job's closing below.
    ::WaitForSingleObject(started.process.get(), kInstallerEndWaitMs);
  }
  ::GetExitCodeProcess(started.process.get(), &end.exitCode);
  if (end.overLimit) end.exitCode = kInstallerEndedExitCode;
  // Whatever the installer left running goes with the job.
  started.job.reset();
  return end;
}

}  // namespace q760
