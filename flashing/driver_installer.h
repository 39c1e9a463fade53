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
};

// Starts `exe` by its full path with `parameters` (the text after its
// quoted name) in `workingFolder` (also its TEMP and TMP), shown normally,
// through StartChild (trust/child_start.h). An installer that cannot be
// started comes back at once with the error, and no box: no one may sit at
// the machine.
InstallerStart StartDriverInstaller(const std::wstring& exe, const std::wstring& parameters,
                                    const std::wstring& workingFolder);

// Waits for the installer to end and returns its exit code; 0 when there is
// no process to wait for.
DWORD WaitForInstallerExit(const InstallerStart& started);

}  // namespace q760
