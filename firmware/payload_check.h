#pragma once

#include <string>
#include <vector>

#include "firmware/payload_layout.h"
#include "support/handles.h"

namespace q760 {

// The system error a file that differs is reported with
// (ERROR_INVALID_IMAGE_HASH; not in every SDK's headers).
constexpr unsigned long kErrorInvalidImageHash = 577;

// The files a child uses, read through the held work folder and compared
// byte for byte with the resources the program wrote them from, right
// before the child starts, and held without write or delete sharing until
// this object goes (after the child has ended), so nothing can swap them in
// between.
struct HeldPayload {
  bool identical = false;
  std::vector<UniqueFileHandle> held;
};

// `workFolder` ends in a backslash and must be the folder this run made and
// holds (trust/work_folder.h), still named by its path. A file that
// differs is logged by name; a folder that is not the held one, by its path.
HeldPayload HoldPayloadFor(PayloadChild child, const std::wstring& workFolder, bool windows64);

}  // namespace q760
