#pragma once

// The carried firmware container's SHA-256: the value the build's manifest
// lists for it, taken by the build from the file it carries (nothing is
// hashed at run time). It names the container an interrupted update was
// writing.

#include <string>

namespace q760 {

// 64 lower-case hex digits.
std::wstring CarriedContainerSha256();

}  // namespace q760
