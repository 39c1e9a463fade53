#pragma once

#include <windows.h>

#include <string>

namespace q760 {

// Ends the first running process whose executable name matches `name`
// (letter case ignored). Returns whether one was found.
bool KillProcessByName(const std::wstring& name);

// Deletes `folder` (no trailing backslash) with everything in it. Links
// (junctions, symbolic links) inside it are removed as links: their targets
// are never entered. Returns whether the folder itself was removed.
bool DeleteDirectory(const std::wstring& folder);

// Asks Windows to restart, forced when `force`. The request function is a
// seam so tests can check the privilege path without restarting anything.
using ExitWindowsFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
void RestartWindows(bool force, ExitWindowsFunction request = ::ExitWindowsEx);

}  // namespace q760
