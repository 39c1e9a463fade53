#pragma once

#include <windows.h>

#include <string>

#include "trust/instance_rules.h"

namespace q760 {

// Ends the first running process whose executable name matches `name`
// (letter case ignored) and whose image lies in this program's work folder
// (trust/work_folder.h): a leftover of an earlier run. Processes of that
// name elsewhere, other users' or other programs', are left alone. Returns
// whether one was found and ended.
bool KillProcessByName(const std::wstring& name);

// Looks through the running processes for another copy of this program or
// a tool of one (trust/instance_rules.h). `spareParent`: this copy was
// started through the elevation prompt by the copy that waits for it.
OtherCopy FindRunningCopy(bool spareParent);

}  // namespace q760
