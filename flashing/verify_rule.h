#pragma once

// Whether a flash can be, and was, verified by the module's version.

#include <string_view>

namespace q760 {

// The module runs the carried firmware: it reports a version, and that is
// exactly the carried one, letter case included. A version that could not be
// read on either side never matches, not even another empty one: a flash
// that nobody could check is not a success.
bool UpdateVerified(std::wstring_view moduleVersion, std::wstring_view carriedVersion);

// An update may start only when its result can be checked afterwards, that is
// when the carried firmware's version is known.
bool UpdateVerifiable(std::wstring_view carriedVersion);

}  // namespace q760
