#pragma once

#include <string>

namespace q760 {

// The folder every run writes its payload into: the temporary-files folder
// (or, without one, the current folder) followed by "vmrDrivertemp\". Ends
// in a backslash; empty when neither base folder can be had.
std::wstring WorkFolderPath();

}  // namespace q760
