#pragma once

#include <windows.h>

#include <string>


namespace q760 {

// Deletes `folder` (no trailing backslash) with everything in it, walking by
// handle (support/directory_walk.h). Links
// (junctions, symbolic links) inside it are removed as links: their targets
// are never entered. An object someone else holds for a moment (a child's
// current folder, a scanner) is asked for again for a few seconds. The run's
// held work folder (trust/work_folder.h) is let go first, and entered only
// when the path still names it. Returns whether the folder itself was removed.
bool DeleteDirectory(const std::wstring& folder);

// Asks Windows to restart, forced when `force`. The request function is a
// seam so tests can check the privilege path without restarting anything.
using ExitWindowsFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
void RestartWindows(bool force, ExitWindowsFunction request = ::ExitWindowsEx);

}  // namespace q760
