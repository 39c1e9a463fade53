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

// Looks through the running processes for an older running copy of this
// program or a tool of one (trust/instance_rules.h): reads the token, the
// image's identity and, where needed, its signer of each process the rule
// names. `spareParent`: this copy was started through the elevation prompt
// by the copy that waits for it. Only an elevated run asks: an unelevated
// one could not read the others' tokens.
CopySearch FindRunningCopy(bool spareParent);

}  // namespace q760
