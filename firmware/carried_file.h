#pragma once

// One carried file read straight from the program's resources, without the
// work folder: for the few things the start-up must know from the payload
// before it writes any of it.

#include <windows.h>

#include <string>

#include "firmware/payload_layout.h"

namespace q760 {

// The bytes of `file` from the resources of `module` (nullptr: the program's
// own). False, with `bytes` empty, when the resource is missing or empty.
bool ReadCarriedFile(const PayloadFile& file, std::string& bytes, HMODULE module = nullptr);

}  // namespace q760
