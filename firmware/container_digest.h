#pragma once

// The carried firmware container's SHA-256, from the program's own
// resources: the value the build's manifest lists for it. It names the
// container an interrupted update was writing.

#include <string>

namespace q760 {

// 64 lower-case hex digits; empty when the resource or the hash cannot be had.
std::wstring CarriedContainerSha256();

}  // namespace q760
