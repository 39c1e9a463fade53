#pragma once

// Starts the driver package installer and waits for it.

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

struct InstallerStart {
  bool started = false;
  DWORD error = 0;       // the system error code when not started
  UniqueHandle process;
  UniqueHandle job;      // the installer and everything it starts
};

// Starts `exe` by its full path with `parameters` (the text after its
// quoted name) in `workingFolder` (also its TEMP and TMP), shown normally,
// through StartChild (trust/child_start.h), in a job object of its own that
// ends it and everything it started once the job is closed. An installer
// that cannot be started comes back at once with the error, and no box: no
// one may sit at the machine.
InstallerStart StartDriverInstaller(const std::wstring& exe, const std::wstring& parameters,
                                    const std::wstring& workingFolder);

// The exit code an installer is ended with when it runs past its limit:
// neither the installer's success (256) nor the user's refusal (1223).
inline constexpr DWORD kInstallerEndedExitCode = ERROR_TIMEOUT;

struct InstallerEnd {
  DWORD exitCode = 0;
  bool overLimit = false;  // ended by the run, with kInstallerEndedExitCode
};

// Waits up to `limitMs` for the installer to end and returns its exit code
// (0 when there is no process to wait for). Past the limit the installer's
// job is ended, with everything in it: an installer waiting at its end for
// a box nobody answers (Windows' own driver prompt, a crash box of its own)
// would otherwise hold the run for ever.
InstallerEnd WaitForInstallerExit(InstallerStart& started, DWORD limitMs);

}  // namespace q760
