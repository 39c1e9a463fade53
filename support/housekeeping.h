#pragma once

#include <windows.h>

#include <string>

#include "support/instance_rules.h"

namespace q760 {

// Ends the first running process whose executable name matches `name`
// (letter case ignored) and whose image lies in this program's work folder
// (support/work_folder.h): a leftover of an earlier run. Processes of that
// name elsewhere, other users' or other programs', are left alone. Returns
// whether one was found and ended.
bool KillProcessByName(const std::wstring& name);

// Looks through the running processes for another copy of this program or
// a tool of one (support/instance_rules.h). `spareParent`: this copy was
// started through the elevation prompt by the copy that waits for it.
OtherCopy FindRunningCopy(bool spareParent);

// Deletes `folder` (no trailing backslash) with everything in it, walking by
// handle (support/directory_walk.h). Links
// (junctions, symbolic links) inside it are removed as links: their targets
// are never entered. An object someone else holds for a moment (a child's
// current folder, a scanner) is asked for again for a few seconds. The run's
// held work folder (support/work_folder.h) is let go first, and entered only
// when the path still names it. Returns whether the folder itself was removed.
bool DeleteDirectory(const std::wstring& folder);

// Asks Windows to restart, forced when `force`. The request function is a
// seam so tests can check the privilege path without restarting anything.
using ExitWindowsFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
void RestartWindows(bool force, ExitWindowsFunction request = ::ExitWindowsEx);

}  // namespace q760
