#pragma once

// Starts the driver package installer through the shell and waits for it.

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

struct InstallerStart {
  bool started = false;
  DWORD error = 0;       // the system error code when not started
  UniqueHandle process;  // may stay empty when the shell hands out none
};

// Starts `exe` with `parameters` in `workingFolder`, shown normally. The
// shell is told to show no box of its own: an installer that cannot be
// started must come back at once, as no one may sit at the machine.
InstallerStart StartDriverInstaller(const std::wstring& exe, const std::wstring& parameters,
                                    const std::wstring& workingFolder);

// Waits for the installer to end and returns its exit code; 0 when there is
// no process to wait for.
DWORD WaitForInstallerExit(const InstallerStart& started);

}  // namespace q760
