#pragma once

#include <windows.h>

#include <string>

#include "support/handles.h"

namespace q760 {

// The unelevated copy starts the program again through the elevation
// prompt, by its path. Between its own start and the elevated copy's, a
// process that may write the program's folder could rename the running
// image and put another file in its place. So, before the prompt, the copy
// opens its own image file without write or delete sharing (nobody may
// then change, rename or replace it) and checks that the open file is the
// image it runs; the hold lasts until the elevated copy has started.
struct OwnImageHold {
  UniqueFileHandle file;  // valid when the file is held and is the running image
  // When not: what was compared, for the log line (either may be empty).
  std::wstring mapped;  // the running image, as the memory manager names it
  std::wstring opened;  // the file opened by the program's path
};
OwnImageHold HoldOwnImage(const std::wstring& path);

}  // namespace q760
