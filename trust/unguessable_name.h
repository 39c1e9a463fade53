#pragma once

#include <string>

namespace q760 {

// 32 hexadecimal digits from the system's random number generator (128
// bits): a suffix for a name that a less privileged process must not be
// able to make first where it may create folders. Empty when the generator
// failed; the caller then makes no such name.
std::wstring UnguessableSuffix();

}  // namespace q760
