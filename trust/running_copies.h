#pragma once

#include <windows.h>

#include <string>

namespace q760 {

// Ends the first running process whose executable name matches `name`
// (letter case ignored) and whose image lies in this program's work folder
// (trust/work_folder.h): a leftover of an earlier run. Processes of that
// name elsewhere, other users' or other programs', are left alone. Returns
// whether one was found and ended.
bool KillProcessByName(const std::wstring& name);

// Whether the process `pid` may run elevated (or as LocalSystem): false
// only when its token could be read and is neither. A second copy raises
// only such a process's window: any user may make a window of the
// program's caption. Best effort: it decides nothing else.
bool MayRunElevated(DWORD pid);

}  // namespace q760
