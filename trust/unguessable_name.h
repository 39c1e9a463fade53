#pragma once

#include <cstddef>
#include <string>

namespace q760 {

// `bytes` bytes from the system's random number generator as twice as many
// lower-case hexadecimal digits: a suffix for a name that a less privileged
// process must not be able to make first where it may create folders (the
// log folder's takes 16 bytes, the work folder's 8). Empty when the
// generator failed; the caller then makes no such name.
std::wstring UnguessableSuffix(size_t bytes);

}  // namespace q760
